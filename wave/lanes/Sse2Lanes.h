// Four float lanes of SSE2.
//
// The transform sees a register as two complex values, real part first (the
// "complex" operations); the spectra and the vertices see it as four separate
// floats, with real and imaginary parts in registers of their own (the "float"
// operations). Every arithmetic operation is one IEEE single-precision
// instruction per lane, so a lane computes exactly what the scalar code
// computes for its element. The butterflies' twiddle products take x - y as
// x + (-y), the same IEEE operation (see LaneFFT.h, butterfly, and crossed).
//
// Internal linkage: each instruction set's translation unit keeps its own copy.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "wave/Complex.h"
#include "wave/lanes/ForceInline.h"

namespace pelagon::lanes {
namespace {

struct Sse2 {
    using Reg = __m128;
    using Mask = __m128;
    static constexpr int kFloats = 4;
    static constexpr int kComplex = 2;
    // Passes per stage of the transform: 8 elements and their twiddles fill
    // the 16 registers.
    static constexpr int kStagePasses = 3;

    // Arithmetic.
    static Reg splat(float x) { return _mm_set1_ps(x); }
    static Reg zero() { return _mm_setzero_ps(); }
    static Reg add(Reg a, Reg b) { return _mm_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm_mul_ps(a, b); }
    static Reg div(Reg a, Reg b) { return _mm_div_ps(a, b); }
    static Reg neg(Reg a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    // All ones where a > 0 (false for NaN); keep(m, x) is x there and +0 elsewhere.
    static Mask positive(Reg a) { return _mm_cmpgt_ps(a, _mm_setzero_ps()); }
    static Reg keep(Mask m, Reg x) { return _mm_and_ps(m, x); }
    // float(first + k) in lane k.
    static Reg count(int first) { return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first), _mm_set_epi32(3, 2, 1, 0))); }

    // Complex view.
    static Reg load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, Reg v) { _mm_storeu_ps(p, v); }
    // (re, im) -> (im, re) in every complex lane.
    static Reg swapParts(Reg a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }
    // -x in the real parts, x in the imaginary parts (see LaneFFT.h, butterfly).
    static Reg crossed(float x) { return _mm_set_ps(x, -x, x, -x); }
    // The pair (p[0], p[1]) in every complex lane: crossed(x) from (-x, x).
    static Reg crossedPair(const float* p) {
        double pair;
        std::memcpy(&pair, p, sizeof pair);
        return _mm_castpd_ps(_mm_set1_pd(pair));
    }
    // +x in complex lane 0, -x in complex lane 1.
    static Reg alternating(float x) { return _mm_set_ps(-x, -x, x, x); }
    // The 2 x 2 block of complex values whose rows start at s and s + pitch
    // (pitch in floats), transposed: out[c] holds column c.
    PELAGON_FORCE_INLINE static void loadTransposed(const float* s, std::ptrdiff_t pitch, Reg* out) {
        const __m128d a = _mm_castps_pd(_mm_loadu_ps(s));
        const __m128d b = _mm_castps_pd(_mm_loadu_ps(s + pitch));
        out[0] = _mm_castpd_ps(_mm_unpacklo_pd(a, b));
        out[1] = _mm_castpd_ps(_mm_unpackhi_pd(a, b));
    }

    // Float view: lane k is element p[k] (p[-k] for the Down forms).
    static Reg loadFloats(const float* p) { return _mm_loadu_ps(p); }
    static void storeFloats(float* p, Reg v) { _mm_storeu_ps(p, v); }
    // A store past the caches, p aligned to the register's 16 bytes.
    static void streamFloats(float* p, Reg v) { _mm_stream_ps(p, v); }
    // Orders the streamed stores before every later store.
    static void fenceStreams() { _mm_sfence(); }
    // The lanes in the opposite order.
    static Reg reversed(Reg a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
    // Whether a and b hold the same bit patterns in every lane.
    static bool sameBits(Reg a, Reg b) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xFFFF;
    }
    static void loadComplex(const Complex* p, Reg& re, Reg& im) {
        const Reg a = _mm_loadu_ps(&p[0].re);
        const Reg b = _mm_loadu_ps(&p[2].re);
        re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void loadComplexDown(const Complex* p, Reg& re, Reg& im) {
        const Reg a = _mm_loadu_ps(&p[-1].re);  // p[-1], p[0]
        const Reg b = _mm_loadu_ps(&p[-3].re);  // p[-3], p[-2]
        re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 2, 0, 2));
        im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 3, 1, 3));
    }
    static Reg loadReal(const Complex* p) {
        return _mm_shuffle_ps(_mm_loadu_ps(&p[0].re), _mm_loadu_ps(&p[2].re), _MM_SHUFFLE(2, 0, 2, 0));
    }
    static void storeComplex(Complex* p, Reg re, Reg im) {
        _mm_storeu_ps(&p[0].re, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(&p[2].re, _mm_unpackhi_ps(re, im));
    }
    static void storeComplexDown(Complex* p, Reg re, Reg im) {
        const Reg lo = _mm_unpacklo_ps(re, im);  // lanes 0, 1
        const Reg hi = _mm_unpackhi_ps(re, im);  // lanes 2, 3
        _mm_storeu_ps(&p[-1].re, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storeu_ps(&p[-3].re, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    static constexpr bool kTriplesFromPairs = false;
    // Lanes 0 ... 3 of x, y, z as four consecutive (x, y, z) triples at out.
    static void storeTriples(float* out, Reg x, Reg y, Reg z) {
        const Reg xy0 = _mm_unpacklo_ps(x, y);                           // x0 y0 x1 y1
        const Reg xy1 = _mm_unpackhi_ps(x, y);                           // x2 y2 x3 y3
        const Reg zx0 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0));  // z0 z0 x1 x1
        const Reg yz1 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));  // y1 y1 z1 z1
        const Reg zx2 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2));  // z2 z2 x3 x3
        const Reg yz3 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3));  // y3 y3 z3 z3
        _mm_storeu_ps(out, _mm_shuffle_ps(xy0, zx0, _MM_SHUFFLE(2, 0, 1, 0)));      // x0 y0 z0 x1
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(yz1, xy1, _MM_SHUFFLE(1, 0, 2, 0)));  // y1 z1 x2 y2
        _mm_storeu_ps(out + 8, _mm_shuffle_ps(zx2, yz3, _MM_SHUFFLE(2, 0, 2, 0)));  // z2 x3 y3 z3
    }
};

}  // namespace
}  // namespace pelagon::lanes
