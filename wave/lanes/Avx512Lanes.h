// Sixteen float lanes of AVX-512: eight complex values per register in the
// complex view, sixteen floats in the float view (see Sse2Lanes.h for the two
// views).
//
// Compiled only in the translation unit built with -mavx512f -mavx512dq
// -mavx512bw -mavx512vl, never with -mfma. AVX-512F has 512-bit fused
// multiply-adds of its own, so exactness also rests on -ffp-contract=off (every
// target links pelagon_flags): no multiplication and addition are ever fused,
// and every arithmetic operation is one IEEE single-precision instruction per
// lane, as in the scalar code.
// Internal linkage, like every lane header.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "wave/Complex.h"
#include "wave/lanes/ForceInline.h"
#include "wave/lanes/SinCosAvx512.h"

namespace pelagon::lanes {
namespace {

struct Avx512 {
    using Reg = __m512;
    using Mask = __mmask16;
    static constexpr int kFloats = 16;
    static constexpr int kComplex = 8;
    // Passes per stage of the transform: 32 registers hold 16 elements, and
    // the twiddles they do not hold are operands in memory.
    static constexpr int kStagePasses = 4;

    // Arithmetic.
    static Reg splat(float x) { return _mm512_set1_ps(x); }
    static Reg zero() { return _mm512_setzero_ps(); }
    static Reg add(Reg a, Reg b) { return _mm512_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm512_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm512_mul_ps(a, b); }
    static Reg div(Reg a, Reg b) { return _mm512_div_ps(a, b); }
    static Reg neg(Reg a) { return _mm512_xor_ps(a, _mm512_set1_ps(-0.0f)); }
    static Mask positive(Reg a) { return _mm512_cmp_ps_mask(a, _mm512_setzero_ps(), _CMP_GT_OQ); }
    static Reg keep(Mask m, Reg x) { return _mm512_maskz_mov_ps(m, x); }
    static Reg count(int first) {
        return _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(first), ramp()));
    }

    // Complex view.
    static Reg load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
    static Reg swapParts(Reg a) { return _mm512_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)); }
    // -x in the real parts, x in the imaginary parts (see LaneFFT.h, butterfly).
    static Reg crossed(float x) {
        return _mm512_setr_ps(-x, x, -x, x, -x, x, -x, x, -x, x, -x, x, -x, x, -x, x);
    }
    // The pair (p[0], p[1]) in every complex lane: crossed(x) from (-x, x).
    static Reg crossedPair(const float* p) {
        double pair;
        std::memcpy(&pair, p, sizeof pair);
        return _mm512_castpd_ps(_mm512_set1_pd(pair));
    }
    static Reg alternating(float x) {
        return _mm512_setr_ps(x, x, -x, -x, x, x, -x, -x, x, x, -x, -x, x, x, -x, -x);
    }
    // The 8 x 8 block of complex values whose rows start at s, s + pitch, ...
    // (pitch in floats), transposed: out[c] holds column c.
    PELAGON_FORCE_INLINE static void loadTransposed(const float* s, std::ptrdiff_t pitch, Reg* out) {
        // Rows r and r + 2 share a register, four complex values of each:
        // lo[k] holds columns 0-3, hi[k] columns 4-7 of rows row[k] and row[k] + 2.
        constexpr int kRow[4] = {0, 1, 4, 5};
        __m512d lo[4];
        __m512d hi[4];
        for (int k = 0; k < 4; ++k) {
            const float* r = s + kRow[k] * pitch;
            lo[k] = halves(r, r + 2 * pitch);
            hi[k] = halves(r + 8, r + 2 * pitch + 8);
        }
        // Columns c and c + 1 of rows 0-3 (a) and 4-7 (b), two rows per 128 bits.
        const __m512d a0 = _mm512_unpacklo_pd(lo[0], lo[1]);  // columns 0, 2
        const __m512d a1 = _mm512_unpackhi_pd(lo[0], lo[1]);  // columns 1, 3
        const __m512d b0 = _mm512_unpacklo_pd(lo[2], lo[3]);
        const __m512d b1 = _mm512_unpackhi_pd(lo[2], lo[3]);
        const __m512d a2 = _mm512_unpacklo_pd(hi[0], hi[1]);  // columns 4, 6
        const __m512d a3 = _mm512_unpackhi_pd(hi[0], hi[1]);  // columns 5, 7
        const __m512d b2 = _mm512_unpacklo_pd(hi[2], hi[3]);
        const __m512d b3 = _mm512_unpackhi_pd(hi[2], hi[3]);
        constexpr int kEven = _MM_SHUFFLE(2, 0, 2, 0);
        constexpr int kOdd = _MM_SHUFFLE(3, 1, 3, 1);
        out[0] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a0, b0, kEven));
        out[2] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a0, b0, kOdd));
        out[1] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a1, b1, kEven));
        out[3] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a1, b1, kOdd));
        out[4] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a2, b2, kEven));
        out[6] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a2, b2, kOdd));
        out[5] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a3, b3, kEven));
        out[7] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a3, b3, kOdd));
    }

    // Float view.
    static Reg loadFloats(const float* p) { return _mm512_loadu_ps(p); }
    static void storeFloats(float* p, Reg v) { _mm512_storeu_ps(p, v); }
    static void streamFloats(float* p, Reg v) { _mm512_stream_ps(p, v); }
    static void fenceStreams() { _mm_sfence(); }
    static Reg reversed(Reg a) {
        return _mm512_permutexvar_ps(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), a);
    }
    static bool sameBits(Reg a, Reg b) {
        return _mm512_cmpneq_epi32_mask(_mm512_castps_si512(a), _mm512_castps_si512(b)) == 0;
    }
    static void loadComplex(const Complex* p, Reg& re, Reg& im) {
        const Reg a = _mm512_loadu_ps(&p[0].re);
        const Reg b = _mm512_loadu_ps(&p[8].re);
        re = _mm512_permutex2var_ps(a, evenFloats(), b);
        im = _mm512_permutex2var_ps(a, oddFloats(), b);
    }
    // Lane k is p[-k]: p[-7] ... p[0] in the first register, p[-15] ... p[-8]
    // in the second.
    static void loadComplexDown(const Complex* p, Reg& re, Reg& im) {
        const Reg a = _mm512_loadu_ps(&p[-7].re);
        const Reg b = _mm512_loadu_ps(&p[-15].re);
        const __m512i real = _mm512_setr_epi32(14, 12, 10, 8, 6, 4, 2, 0, 30, 28, 26, 24, 22, 20, 18, 16);
        re = _mm512_permutex2var_ps(a, real, b);
        im = _mm512_permutex2var_ps(a, _mm512_add_epi32(real, _mm512_set1_epi32(1)), b);
    }
    static Reg loadReal(const Complex* p) {
        return _mm512_permutex2var_ps(_mm512_loadu_ps(&p[0].re), evenFloats(), _mm512_loadu_ps(&p[8].re));
    }
    static void storeComplex(Complex* p, Reg re, Reg im) {
        const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        _mm512_storeu_ps(&p[0].re, _mm512_permutex2var_ps(re, first, im));
        _mm512_storeu_ps(&p[8].re, _mm512_permutex2var_ps(re, _mm512_add_epi32(first, _mm512_set1_epi32(8)), im));
    }
    static void storeComplexDown(Complex* p, Reg re, Reg im) {
        // Complex value c of the register stored at p[-7] is lane 7 - c; at
        // p[-15], lane 15 - c.
        const __m512i near = _mm512_setr_epi32(7, 23, 6, 22, 5, 21, 4, 20, 3, 19, 2, 18, 1, 17, 0, 16);
        _mm512_storeu_ps(&p[-7].re, _mm512_permutex2var_ps(re, near, im));
        _mm512_storeu_ps(&p[-15].re, _mm512_permutex2var_ps(re, _mm512_add_epi32(near, _mm512_set1_epi32(8)), im));
    }
    // cos and sin of count floats with the C library's bits, where
    // avx512SinCosExact() holds; false leaves them to the library's calls.
    static bool cosSin(const float* phi, float* re, float* im, int count) {
        if (!avx512SinCosExact()) return false;
        avx512SinCos(phi, im, re, count);
        return true;
    }
    static constexpr bool kTriplesFromPairs = false;
    // Lanes 0 ... 15 of x, y, z as sixteen consecutive (x, y, z) triples at out.
    // Float f of the 48 is lane f / 3 of x, y or z by f % 3: each output
    // register takes its x and y lanes in one permutation (index 16 + k: lane k
    // of y) and its z lanes in a second, under the mask of the places f % 3 == 2.
    static void storeTriples(float* out, Reg x, Reg y, Reg z) {
        const Reg v0 = _mm512_permutex2var_ps(x, _mm512_setr_epi32(0, 16, 0, 1, 17, 1, 2, 18, 2, 3, 19, 3, 4, 20, 4, 5), y);
        const Reg v1 = _mm512_permutex2var_ps(x, _mm512_setr_epi32(21, 5, 6, 22, 6, 7, 23, 7, 8, 24, 8, 9, 25, 9, 10, 26), y);
        const Reg v2 = _mm512_permutex2var_ps(x, _mm512_setr_epi32(10, 11, 27, 11, 12, 28, 12, 13, 29, 13, 14, 30, 14, 15, 31, 15), y);
        _mm512_storeu_ps(out, _mm512_mask_permutexvar_ps(v0, 0x4924, _mm512_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5), z));
        _mm512_storeu_ps(out + 16, _mm512_mask_permutexvar_ps(v1, 0x2492, _mm512_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10), z));
        _mm512_storeu_ps(out + 32, _mm512_mask_permutexvar_ps(v2, 0x9249, _mm512_setr_epi32(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15), z));
    }

private:
    static __m512i ramp() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static __m512i evenFloats() { return _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30); }
    static __m512i oddFloats() { return _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31); }
    // Four complex values from lo and four from hi in one register.
    static __m512d halves(const float* lo, const float* hi) {
        return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm256_loadu_ps(lo))),
                                  _mm256_castps_pd(_mm256_loadu_ps(hi)), 1);
    }
};

}  // namespace
}  // namespace pelagon::lanes
