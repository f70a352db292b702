// sinf and cosf on AVX-512 lanes (wave/lanes/SinCosAvx512.h). Built with the
// AVX-512 unit's flags (-mavx512f -mavx512dq -mavx512bw -mavx512vl, no -mfma,
// -ffp-contract=off): every fused multiply-add here is an explicit
// _mm512_fmadd_pd or _mm512_fnmadd_pd, placed where the C library's form
// rounds once, and every other operation rounds as written.
//
// The computation, per lane, with y the float and x = y as a double:
//   |y| < 2^-12:         sin = y, cos = 1.
//   |y| < pi/4:          r = x, q = 0.
//   |y| < 120:           q = (trunc(x * 2^24 * 2/pi) + 2^23) >> 24 (the quarter
//                        turns, rounded), r = x - q * pi/2 with one rounding.
//   otherwise (finite):  the 24-bit mantissa, shifted by the low 3 bits of the
//                        exponent, times the 96 bits of 2/pi that matter for
//                        that exponent, in 64-bit integers: the top two bits
//                        are the quarter turns q (rounded), the rest, as a
//                        signed 62-bit fraction of a quarter turn, times
//                        pi/2^63 is r; the sign of y adds to q.
// Then on r: the sine's sign by quadrant multiplies r (s), the cosine's
// coefficients change sign in quadrants 2 and 3, and
//   sin-poly = s + s r^2 S1 + s r^4 r^2 (S2 + r^2 S3)
//   cos-poly = C0 + r^2 C1 + r^4 C2 + r^4 r^2 (C3 + r^2 C4)
// evaluated as fused steps in the library's order; odd q swaps the two.

// GCC 12's false alarm on the undefined operand inside AVX-512 intrinsics (see
// LaneKernelsAvx512.cpp).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "wave/lanes/SinCosAvx512.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "wave/FloatBits.h"
#include "wave/Kernels.h"

#if !defined(__AVX512F__) || !defined(__AVX512DQ__) || !defined(__AVX512VL__) || \
    (defined(__FMA__) && !defined(__clang__))
#error "SinCosAvx512.cpp must be compiled with -mavx512f -mavx512dq -mavx512bw -mavx512vl and without -mfma"
#endif

namespace pelagon::lanes {
namespace {

// 2/pi in 32-bit words, word k being bits 8k - 24 ... 8k + 7 of its binary
// fraction (the first three start with zeros): 0.a2f9836e4e441529fc2757d1...
// in hexadecimal.
constexpr char kTwoOverPiHex[] = "000000a2f9836e4e441529fc2757d1f534ddc0db6295993c439041";
constexpr std::uint32_t twoOverPiWord(int k) {
    std::uint32_t w = 0;
    for (int d = 0; d < 8; ++d) {
        const char h = kTwoOverPiHex[2 * k + d];
        w = (w << 4) | static_cast<std::uint32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
    }
    return w;
}

// The polynomials' coefficients in the library's double values.
constexpr double kC0 = 1.0;
constexpr double kC1 = -0x1.ffffffd0c621cp-2;
constexpr double kC2 = 0x1.55553e1068f19p-5;
constexpr double kC3 = -0x1.6c087e89a359dp-10;
constexpr double kC4 = 0x1.99343027bf8c3p-16;
constexpr double kS1 = -0x1.555545995a603p-3;
constexpr double kS2 = 0x1.1107605230bc4p-7;
constexpr double kS3 = -0x1.994eb3774cf24p-13;
constexpr double kQuarterTurnsPer2p24 = 0x1.45f306dc9c883p+23;  // 2^24 * 2/pi
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kPiOver2p63 = 0x1.921fb54442d18p-62;

// Exponent-and-top-mantissa fields (bits 20 ... 30) at the range limits.
constexpr int kTinyTop = 0x397;      // below 2^-12
constexpr int kSmallTop = 0x3f3;     // below pi/4
constexpr int kReducedTop = 0x42e;   // below 120
constexpr int kFiniteTop = 0x7f7;    // finite

__m512d cosCoefficient(double c, __mmask8 negated) { return _mm512_mask_blend_pd(negated, _mm512_set1_pd(c), _mm512_set1_pd(-c)); }

// Eight lanes: y's floats as doubles x, their bits, the lanes of the large
// range and the large range's integer words of 2/pi, mantissas (m, a0, a4, a8
// widened to 64 bits). Writes the polynomials' results, rounded to float.
void eightLanes(__m512d x, __m256i bits, __mmask8 small, __mmask8 large, __m512i m, __m512i a0, __m512i a4,
                __m512i a8, __m256& sine, __m256& cosine) {
    // The quarter turns below 120, and r there.
    const __m256i rounded = _mm256_srai_epi32(
        _mm256_add_epi32(_mm512_cvttpd_epi32(_mm512_mul_pd(x, _mm512_set1_pd(kQuarterTurnsPer2p24))),
                         _mm256_set1_epi32(0x800000)),
        24);
    __m512d r = _mm512_mask_mov_pd(_mm512_fnmadd_pd(_mm512_cvtepi32_pd(rounded), _mm512_set1_pd(kHalfPi), x), small, x);
    __m256i q = _mm256_maskz_mov_epi32(static_cast<__mmask8>(~small), rounded);
    __m256i swap = q;
    if (large != 0) {
        __m512i res0 = _mm512_slli_epi64(_mm512_mul_epu32(m, a0), 32);
        const __m512i res1 = _mm512_mul_epu32(m, a4);
        const __m512i res2 = _mm512_mul_epu32(m, a8);
        res0 = _mm512_add_epi64(_mm512_or_si512(_mm512_srli_epi64(res2, 32), res0), res1);
        const __m512i turns = _mm512_srli_epi64(_mm512_add_epi64(res0, _mm512_set1_epi64(std::int64_t{1} << 61)), 62);
        res0 = _mm512_sub_epi64(res0, _mm512_slli_epi64(turns, 62));
        r = _mm512_mask_mov_pd(r, large, _mm512_mul_pd(_mm512_cvtepi64_pd(res0), _mm512_set1_pd(kPiOver2p63)));
        const __m256i turns32 = _mm512_cvtepi64_epi32(turns);
        swap = _mm256_mask_mov_epi32(swap, large, turns32);
        q = _mm256_mask_mov_epi32(q, large, _mm256_add_epi32(turns32, _mm256_srli_epi32(bits, 31)));
    }
    // Quadrants 1 and 2 negate the sine's argument, 2 and 3 the cosine's
    // coefficients; odd turns exchange the two results.
    const __m512i q64 = _mm512_cvtepi32_epi64(q);
    const __mmask8 sineNegative = _mm512_test_epi64_mask(_mm512_add_epi64(q64, _mm512_set1_epi64(1)), _mm512_set1_epi64(2));
    const __mmask8 cosineNegative = _mm512_test_epi64_mask(q64, _mm512_set1_epi64(2));
    const __mmask8 exchanged = _mm512_test_epi64_mask(_mm512_cvtepi32_epi64(swap), _mm512_set1_epi64(1));
    const __m512d sign = _mm512_mask_blend_pd(sineNegative, _mm512_set1_pd(1.0), _mm512_set1_pd(-1.0));

    const __m512d s = _mm512_mul_pd(r, sign);
    const __m512d x2 = _mm512_mul_pd(r, r);
    const __m512d x3 = _mm512_mul_pd(x2, s);
    const __m512d x4 = _mm512_mul_pd(x2, x2);
    const __m512d s1 = _mm512_fmadd_pd(x2, _mm512_set1_pd(kS3), _mm512_set1_pd(kS2));
    const __m512d c2 = _mm512_fmadd_pd(x2, cosCoefficient(kC4, cosineNegative), cosCoefficient(kC3, cosineNegative));
    const __m512d c1 = _mm512_fmadd_pd(x2, cosCoefficient(kC1, cosineNegative), cosCoefficient(kC0, cosineNegative));
    const __m512d x5 = _mm512_mul_pd(x2, x3);
    const __m512d x6 = _mm512_mul_pd(x2, x4);
    const __m512d sPart = _mm512_fmadd_pd(x3, _mm512_set1_pd(kS1), s);
    const __m512d cPart = _mm512_fmadd_pd(x4, cosCoefficient(kC2, cosineNegative), c1);
    const __m512d sinePoly = _mm512_fmadd_pd(x5, s1, sPart);
    const __m512d cosinePoly = _mm512_fmadd_pd(x6, c2, cPart);
    sine = _mm512_cvtpd_ps(_mm512_mask_blend_pd(exchanged, sinePoly, cosinePoly));
    cosine = _mm512_cvtpd_ps(_mm512_mask_blend_pd(exchanged, cosinePoly, sinePoly));
}

__m512i low256(__m512i v) { return _mm512_cvtepu32_epi64(_mm512_castsi512_si256(v)); }
__m512i high256(__m512i v) { return _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(v, 1)); }

// Sixteen lanes; false (nothing written) when one of them is not finite.
bool sixteenLanes(__m512 y, __m512& sine, __m512& cosine) {
    const __m512i bits = _mm512_castps_si512(y);
    const __m512i top = _mm512_and_si512(_mm512_srli_epi32(bits, 20), _mm512_set1_epi32(0x7ff));
    if (_mm512_cmpgt_epi32_mask(top, _mm512_set1_epi32(kFiniteTop)) != 0) return false;
    const __mmask16 tiny = _mm512_cmple_epi32_mask(top, _mm512_set1_epi32(kTinyTop));
    const __mmask16 small = _mm512_cmple_epi32_mask(top, _mm512_set1_epi32(kSmallTop));
    const __mmask16 large = _mm512_cmpgt_epi32_mask(top, _mm512_set1_epi32(kReducedTop));

    __m512i m = _mm512_setzero_si512();
    __m512i a0 = m, a4 = m, a8 = m;
    if (large != 0) {
        // The words of 2/pi by the exponent's high bits (0 ... 15), four and
        // eight words on; the mantissa with its leading one, shifted by the
        // exponent's low three bits.
        alignas(64) static constexpr std::uint32_t kWords[32] = {
            twoOverPiWord(0),  twoOverPiWord(1),  twoOverPiWord(2),  twoOverPiWord(3),  twoOverPiWord(4),
            twoOverPiWord(5),  twoOverPiWord(6),  twoOverPiWord(7),  twoOverPiWord(8),  twoOverPiWord(9),
            twoOverPiWord(10), twoOverPiWord(11), twoOverPiWord(12), twoOverPiWord(13), twoOverPiWord(14),
            twoOverPiWord(15), twoOverPiWord(16), twoOverPiWord(17), twoOverPiWord(18), twoOverPiWord(19),
            twoOverPiWord(20), twoOverPiWord(21), twoOverPiWord(22), twoOverPiWord(23)};
        const __m512i lo = _mm512_load_si512(kWords);
        const __m512i hi = _mm512_load_si512(kWords + 16);
        const __m512i index = _mm512_and_si512(_mm512_srli_epi32(bits, 26), _mm512_set1_epi32(15));
        const __m512i shift = _mm512_and_si512(_mm512_srli_epi32(bits, 23), _mm512_set1_epi32(7));
        const __m512i mantissa =
            _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi32(0xffffff)), _mm512_set1_epi32(0x800000));
        m = _mm512_sllv_epi32(mantissa, shift);
        a0 = _mm512_permutex2var_epi32(lo, index, hi);
        a4 = _mm512_permutex2var_epi32(lo, _mm512_add_epi32(index, _mm512_set1_epi32(4)), hi);
        a8 = _mm512_permutex2var_epi32(lo, _mm512_add_epi32(index, _mm512_set1_epi32(8)), hi);
    }
    __m256 s[2], c[2];
    for (int h = 0; h < 2; ++h) {
        const __m256 yh = h == 0 ? _mm512_castps512_ps256(y) : _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(y), 1));
        const __m256i bh = h == 0 ? _mm512_castsi512_si256(bits) : _mm512_extracti64x4_epi64(bits, 1);
        const auto half = [h](__mmask16 k) { return static_cast<__mmask8>(k >> (8 * h)); };
        eightLanes(_mm512_cvtps_pd(yh), bh, half(small), half(large), h == 0 ? low256(m) : high256(m),
                   h == 0 ? low256(a0) : high256(a0), h == 0 ? low256(a4) : high256(a4),
                   h == 0 ? low256(a8) : high256(a8), s[h], c[h]);
    }
    const __m512 sines = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(s[0])), _mm256_castps_pd(s[1]), 1));
    const __m512 cosines = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(c[0])), _mm256_castps_pd(c[1]), 1));
    sine = _mm512_mask_mov_ps(sines, tiny, y);
    cosine = _mm512_mask_mov_ps(cosines, tiny, _mm512_set1_ps(1.0f));
    return true;
}

// Arguments of every range and their edges, and a spread of bit patterns,
// against the C library of this process, a few at a time (small on the stack).
constexpr int kProbeChunk = 256;

bool agrees(const float* x, int count) {
    float sine[kProbeChunk], cosine[kProbeChunk];
    avx512SinCos(x, sine, cosine, count);
    for (int k = 0; k < count; ++k) {
        if (bitsOf(sine[k]) != bitsOf(::sinf(x[k])) || bitsOf(cosine[k]) != bitsOf(::cosf(x[k]))) return false;
    }
    return true;
}

bool probeAgrees() {
    constexpr std::uint32_t kSpread = 4096;
    for (std::uint32_t first = 0; first < kSpread; first += kProbeChunk) {
        float x[kProbeChunk];
        for (int k = 0; k < kProbeChunk; ++k) {
            std::uint32_t b = (first + static_cast<std::uint32_t>(k)) * 0x9e3779b1u;
            if (((b >> 23) & 0xff) == 0xff) b ^= 0x40000000u;  // keep it finite
            x[k] = floatOf(b);
        }
        if (!agrees(x, kProbeChunk)) return false;
    }
    const float edges[] = {0.0f, -0.0f, 0x1p-12f, 0x1.fffffep-13f, 0.78539812f, 0.78539819f, 119.99999f, 120.0f, 1e38f,
                           3.4028235e38f, -120.0f, -0.78539819f, 1e-45f, 1.0f, 3.1415927f, -1e38f};
    return agrees(edges, static_cast<int>(sizeof edges / sizeof edges[0]));
}

}  // namespace

void avx512SinCos(const float* x, float* sine, float* cosine, int count) {
    for (int k = 0; k < count; k += 16) {
        const __mmask16 lanes = count - k >= 16 ? __mmask16{0xffff} : static_cast<__mmask16>((1u << (count - k)) - 1);
        __m512 s, c;
        if (sixteenLanes(_mm512_maskz_loadu_ps(lanes, x + k), s, c)) {
            _mm512_mask_storeu_ps(sine + k, lanes, s);
            _mm512_mask_storeu_ps(cosine + k, lanes, c);
            continue;
        }
        for (int i = k; i < count && i < k + 16; ++i) {
            sine[i] = ::sinf(x[i]);
            cosine[i] = ::cosf(x[i]);
        }
    }
}

bool avx512SinCosExact() {
    static const bool exact = [] {
#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36
        return std::strcmp(gnu_get_libc_version(), "2.36") == 0 && kernelsAvailable(KernelSet::Avx512) &&
               __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2") && probeAgrees();
#else
        return false;
#endif
    }();
    return exact;
}

}  // namespace pelagon::lanes
