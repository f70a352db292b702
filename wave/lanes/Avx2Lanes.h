// Eight float lanes of AVX2: four complex values per register in the complex
// view, eight floats in the float view (see Sse2Lanes.h for the two views).
//
// Compiled only in the translation unit built with -mavx2, never with -mfma:
// every arithmetic operation is one IEEE single-precision instruction per lane,
// as in the scalar code. Internal linkage, like every lane header.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "wave/Complex.h"
#include "wave/lanes/ForceInline.h"

namespace pelagon::lanes {
namespace {

struct Avx2 {
    using Reg = __m256;
    using Mask = __m256;
    static constexpr int kFloats = 8;
    static constexpr int kComplex = 4;
    static constexpr int kStagePasses = 3;

    // Arithmetic.
    static Reg splat(float x) { return _mm256_set1_ps(x); }
    static Reg zero() { return _mm256_setzero_ps(); }
    static Reg add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm256_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
    static Reg div(Reg a, Reg b) { return _mm256_div_ps(a, b); }
    static Reg neg(Reg a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
    static Mask positive(Reg a) { return _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ); }
    static Reg keep(Mask m, Reg x) { return _mm256_and_ps(m, x); }
    static Reg count(int first) {
        return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
    }

    // Complex view.
    static Reg load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
    static Reg swapParts(Reg a) { return _mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static Reg crossed(float x) { return _mm256_set_ps(x, -x, x, -x, x, -x, x, -x); }
    static Reg crossedPair(const float* p) {
        double pair;
        std::memcpy(&pair, p, sizeof pair);
        return _mm256_castpd_ps(_mm256_set1_pd(pair));
    }
    static Reg alternating(float x) { return _mm256_set_ps(-x, -x, x, x, -x, -x, x, x); }
    // The 4 x 4 block of complex values whose rows start at s, s + pitch, ...
    // (pitch in floats), transposed: out[c] holds column c.
    PELAGON_FORCE_INLINE static void loadTransposed(const float* s, std::ptrdiff_t pitch, Reg* out) {
        const __m256d a = _mm256_castps_pd(halves(s, s + 2 * pitch));
        const __m256d b = _mm256_castps_pd(halves(s + pitch, s + 3 * pitch));
        const __m256d c = _mm256_castps_pd(halves(s + 4, s + 2 * pitch + 4));
        const __m256d d = _mm256_castps_pd(halves(s + pitch + 4, s + 3 * pitch + 4));
        out[0] = _mm256_castpd_ps(_mm256_unpacklo_pd(a, b));
        out[1] = _mm256_castpd_ps(_mm256_unpackhi_pd(a, b));
        out[2] = _mm256_castpd_ps(_mm256_unpacklo_pd(c, d));
        out[3] = _mm256_castpd_ps(_mm256_unpackhi_pd(c, d));
    }

    // Float view.
    static Reg loadFloats(const float* p) { return _mm256_loadu_ps(p); }
    static void storeFloats(float* p, Reg v) { _mm256_storeu_ps(p, v); }
    static void streamFloats(float* p, Reg v) { _mm256_stream_ps(p, v); }
    static void fenceStreams() { _mm_sfence(); }
    static Reg reversed(Reg a) { return _mm256_permutevar8x32_ps(a, _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
    static bool sameBits(Reg a, Reg b) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b))) == -1;
    }
    static void loadComplex(const Complex* p, Reg& re, Reg& im) {
        split(_mm256_loadu_ps(&p[0].re), _mm256_loadu_ps(&p[4].re), re, im);
    }
    static void loadComplexDown(const Complex* p, Reg& re, Reg& im) {
        split(reversedPairs(_mm256_loadu_ps(&p[-3].re)), reversedPairs(_mm256_loadu_ps(&p[-7].re)), re, im);
    }
    static Reg loadReal(const Complex* p) {
        const Reg a = _mm256_loadu_ps(&p[0].re);
        const Reg b = _mm256_loadu_ps(&p[4].re);
        return _mm256_shuffle_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31),
                                 _MM_SHUFFLE(2, 0, 2, 0));
    }
    static void storeComplex(Complex* p, Reg re, Reg im) {
        Reg a, b;
        join(re, im, a, b);
        _mm256_storeu_ps(&p[0].re, a);
        _mm256_storeu_ps(&p[4].re, b);
    }
    static void storeComplexDown(Complex* p, Reg re, Reg im) {
        Reg a, b;
        join(re, im, a, b);
        _mm256_storeu_ps(&p[-3].re, reversedPairs(a));
        _mm256_storeu_ps(&p[-7].re, reversedPairs(b));
    }
    static void storeTriples(float* out, Reg x, Reg y, Reg z) {
        // Four triples per 128-bit half, as in Sse2::storeTriples.
        const Reg xy0 = _mm256_unpacklo_ps(x, y);
        const Reg xy1 = _mm256_unpackhi_ps(x, y);
        const Reg zx0 = _mm256_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0));
        const Reg yz1 = _mm256_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));
        const Reg zx2 = _mm256_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2));
        const Reg yz3 = _mm256_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3));
        const Reg o0 = _mm256_shuffle_ps(xy0, zx0, _MM_SHUFFLE(2, 0, 1, 0));
        const Reg o1 = _mm256_shuffle_ps(yz1, xy1, _MM_SHUFFLE(1, 0, 2, 0));
        const Reg o2 = _mm256_shuffle_ps(zx2, yz3, _MM_SHUFFLE(2, 0, 2, 0));
        _mm256_storeu_ps(out, _mm256_permute2f128_ps(o0, o1, 0x20));
        _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(o2, o0, 0x30));
        _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(o1, o2, 0x31));
    }

    // The vertex write takes x, y and z in the real-part lanes of complex
    // values, as loaded: a = values 0-3 and b = values 4-7 at lanes 0, 2, 4, 6.
    static constexpr bool kTriplesFromPairs = true;
    // float(first), float(first), float(first + 1), float(first + 1), ...:
    // the index of the complex value each lane belongs to.
    static Reg countPairs(int first) {
        return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first), _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0)));
    }
    // The eight (x, y, z) triples held by xa, xb, ya, yb, za, zb, 24 floats at out.
    static void storeTriplesFromPairs(float* out, Reg xa, Reg xb, Reg ya, Reg yb, Reg za, Reg zb) {
        // out[0..7]   x0 y0 z0 x1 y1 z1 x2 y2   from lanes 0 0 0 2 2 2 4 4 of the a registers
        // out[8..15]  z2 x3 y3 z3 x4 y4 z4 x5   from lanes 4 6 6 6 of a, then 0 0 0 2 of b
        // out[16..23] y5 z5 x6 y6 z6 x7 y7 z7   from lanes 2 2 4 4 4 6 6 6 of b
        const __m256i first = _mm256_set_epi32(4, 4, 2, 2, 2, 0, 0, 0);
        const __m256i middle = _mm256_set_epi32(2, 0, 0, 0, 6, 6, 6, 4);
        const __m256i last = _mm256_set_epi32(6, 6, 6, 4, 4, 4, 2, 2);
        const Reg xm = _mm256_blend_ps(xb, xa, 0xF0);
        const Reg ym = _mm256_blend_ps(yb, ya, 0xF0);
        const Reg zm = _mm256_blend_ps(zb, za, 0xF0);
        _mm256_storeu_ps(out, pick<0x92, 0x24>(first, xa, ya, za));
        _mm256_storeu_ps(out + 8, pick<0x24, 0x49>(middle, xm, ym, zm));
        _mm256_storeu_ps(out + 16, pick<0x49, 0x92>(last, xb, yb, zb));
    }

private:
    // Lanes of x, y and z by index: y where kY has a bit, z where kZ has one,
    // x elsewhere.
    template <int kY, int kZ>
    static Reg pick(__m256i index, Reg x, Reg y, Reg z) {
        const Reg xy = _mm256_blend_ps(_mm256_permutevar8x32_ps(x, index), _mm256_permutevar8x32_ps(y, index), kY);
        return _mm256_blend_ps(xy, _mm256_permutevar8x32_ps(z, index), kZ);
    }
    // Two complex values from lo and two from hi in one register.
    static Reg halves(const float* lo, const float* hi) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
    }
    // The four complex values of a register in the opposite order.
    static Reg reversedPairs(Reg a) { return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), _MM_SHUFFLE(0, 1, 2, 3))); }
    // Complex values 0-3 in a and 4-7 in b, as eight real and eight imaginary parts.
    static void split(Reg a, Reg b, Reg& re, Reg& im) {
        const Reg lo = _mm256_permute2f128_ps(a, b, 0x20);  // 0 1 4 5
        const Reg hi = _mm256_permute2f128_ps(a, b, 0x31);  // 2 3 6 7
        re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void join(Reg re, Reg im, Reg& a, Reg& b) {
        const Reg lo = _mm256_unpacklo_ps(re, im);  // 0 1 4 5
        const Reg hi = _mm256_unpackhi_ps(re, im);  // 2 3 6 7
        a = _mm256_permute2f128_ps(lo, hi, 0x20);
        b = _mm256_permute2f128_ps(lo, hi, 0x31);
    }
};

}  // namespace
}  // namespace pelagon::lanes
