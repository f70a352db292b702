// Step 1 of the evolution on float lanes: the height and displacement spectra
// of one source row j <= n/2, each lane one cell.
//
// For source cell (i, j) with wave vector (kx, kz), |k| = kl and the phase
// factor e = (cos(tau*omega), sin(tau*omega)):
//   h = h0[idx]*e + conj(h0[mir])*conj(e)
//   index cells:  hTilde = h,        dispX = (0, (-1/kl)*kx) * h,        dispZ likewise with kz
//   mirror cells: hTilde = conj(h),  dispX = (0, (1/kl)*kx) * conj(h),  dispZ likewise
// with both displacements (0, 0) unless kl > 0. Each product and sum is the one
// of the scalar code, in its order; (1/kl) is taken as -((-1)/kl), the same
// number since division rounds symmetrically. Lane k is cell first + k; its
// mirror ((n - i) mod n, (n - j) mod n) lies k cells before the first one's
// mirror, so the mirror side is read and written in falling order.
#pragma once

#include <math.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "wave/FloatBits.h"
#include "wave/WaveVector.h"
#include "wave/lanes/LaneJobs.h"

namespace pelagon::lanes {
namespace {

// One register of cells: lanes first ... first + V::kFloats - 1 of row j, with
// phase factors (eRe[c], eIm[c]) for cell first + c. A run that does not start
// at i = 0 keeps its mirrors inside the row, which is what the falling access
// needs; the cell i = 0 (its own mirror column) runs alone.
template <class V>
void spectraCells(const SpectraJob& job, const SpectraRow& source, int first, const float* eRe, const float* eIm,
                  unsigned writes) {
    using Reg = typename V::Reg;
    const int n = job.n;
    const int half = n / 2;
    const int j = source.j;
    const std::ptrdiff_t mirrorColumn = first == 0 ? 0 : n - first;
    const std::ptrdiff_t idx = static_cast<std::ptrdiff_t>(j) * n + first;
    const std::ptrdiff_t mir = static_cast<std::ptrdiff_t>(j == 0 ? 0 : n - j) * n + mirrorColumn;
    const std::ptrdiff_t idxOut = static_cast<std::ptrdiff_t>(source.out) * n + first;
    const std::ptrdiff_t mirOut = static_cast<std::ptrdiff_t>(source.mirrorOut) * n + mirrorColumn;
    if constexpr (V::kFloats > 1) {
        // The amplitudes and lengths of the registers to come, the index row
        // going up, the mirror row going down.
        constexpr std::ptrdiff_t kAhead = 8 * V::kFloats;
        __builtin_prefetch(job.h0 + idx + kAhead);
        __builtin_prefetch(job.h0 + idx + kAhead + V::kFloats / 2);
        __builtin_prefetch(job.h0 + mir - kAhead);
        __builtin_prefetch(job.h0 + mir - kAhead - V::kFloats / 2);
        __builtin_prefetch(job.kLength + idx + kAhead);
    }

    const Reg er = V::loadFloats(eRe);
    const Reg ei = V::loadFloats(eIm);
    Reg ar, ai, br, bi;
    V::loadComplex(job.h0 + idx, ar, ai);
    V::loadComplexDown(job.h0 + mir, br, bi);
    const Reg kl = V::loadFloats(job.kLength + idx);
    const Reg kx = V::mul(V::mul(V::mul(V::count(first - half), V::splat(job.invPatchX)), V::splat(kTwoPi)),
                          V::splat(job.band));
    const Reg kzs = V::splat(source.kz);

    // h = h0[idx]*e + conj(h0[mir])*conj(e)
    const Reg nbi = V::neg(bi);
    const Reg nei = V::neg(ei);
    const Reg hr = V::add(V::sub(V::mul(ar, er), V::mul(ai, ei)), V::sub(V::mul(br, er), V::mul(nbi, nei)));
    const Reg hi = V::add(V::add(V::mul(ar, ei), V::mul(ai, er)), V::add(V::mul(br, nei), V::mul(nbi, er)));

    const typename V::Mask moving = V::positive(kl);
    const Reg negInv = V::div(V::splat(-1.0f), kl);
    const Reg zero = V::zero();

    if (writes & kIndexCells) {
        // (0, w) * h = (0*h.re - w*h.im, 0*h.im + w*h.re)
        const Reg wx = V::mul(negInv, kx);
        const Reg wz = V::mul(negInv, kzs);
        V::storeComplex(job.hTilde + idxOut, hr, hi);
        V::storeComplex(job.dispX + idxOut, V::keep(moving, V::sub(V::mul(zero, hr), V::mul(wx, hi))),
                        V::keep(moving, V::add(V::mul(zero, hi), V::mul(wx, hr))));
        V::storeComplex(job.dispZ + idxOut, V::keep(moving, V::sub(V::mul(zero, hr), V::mul(wz, hi))),
                        V::keep(moving, V::add(V::mul(zero, hi), V::mul(wz, hr))));
    }
    if (writes & kMirrorCells) {
        const Reg inv = V::neg(negInv);
        const Reg wx = V::mul(inv, kx);
        const Reg wz = V::mul(inv, kzs);
        const Reg mi = V::neg(hi);  // conj(h) = (hr, mi)
        V::storeComplexDown(job.hTilde + mirOut, hr, mi);
        V::storeComplexDown(job.dispX + mirOut, V::keep(moving, V::sub(V::mul(zero, hr), V::mul(wx, mi))),
                            V::keep(moving, V::add(V::mul(zero, mi), V::mul(wx, hr))));
        V::storeComplexDown(job.dispZ + mirOut, V::keep(moving, V::sub(V::mul(zero, hr), V::mul(wz, mi))),
                            V::keep(moving, V::add(V::mul(zero, mi), V::mul(wz, hr))));
    }
}

// Cells first ... first + count - 1 of the source row. Whole registers first;
// a short end re-runs the last register width of the run (those cells get the
// same values again) or, for runs shorter than a register, goes lane by lane
// on S.
template <class V, class S>
void spectraRun(const SpectraJob& job, const SpectraRow& source, int first, int count, const float* eRe, const float* eIm,
                unsigned writes) {
    constexpr int W = V::kFloats;
    if (count < W || first == 0) {
        for (int c = 0; c < count; ++c) spectraCells<S>(job, source, first + c, eRe + c, eIm + c, writes);
        return;
    }
    int c = 0;
    for (; c + W <= count; c += W) spectraCells<V>(job, source, first + c, eRe + c, eIm + c, writes);
    if (c < count) spectraCells<V>(job, source, first + count - W, eRe + count - W, eIm + count - W, writes);
}

// Source cells per run: the phase factors of a run and of its mirror run live
// on the stack, 4 x 128 floats.
constexpr int kRun = 128;


// Whether the lanes V compute cosf and sinf with the C library's bits
// themselves (V::cosSin, which may still decline at run time).
template <class V, class = void>
struct HasCosSin : std::false_type {};
template <class V>
struct HasCosSin<V, std::void_t<decltype(&V::cosSin)>> : std::true_type {};

// The phase factors (cos(tau*omega), sin(tau*omega)) of count cells of row j
// from first on: tau*omega on lanes, cosine and sine from the C library cell by
// cell, as the scalar code takes them, or on lanes with the same bits where V
// has them (wave/lanes/SinCosAvx512.h). With job.share, a cell (i, j) of the
// corner takes the factor that row i kept for its cell (j, i) when the two
// omegas have the same bits (they share |k| when the patch is square), or
// keeps its own for row i when row i has not come yet.
template <class V>
void phaseFactors(const SpectraJob& job, int j, int first, int count, float* re, float* im) {
    constexpr int W = V::kFloats;
    const float* omega = job.omega + static_cast<std::ptrdiff_t>(j) * job.n + first;
    float phi[kRun];
    int c = 0;
    for (; c + W <= count; c += W) V::storeFloats(phi + c, V::mul(V::splat(job.tau), V::loadFloats(omega + c)));
    for (; c < count; ++c) phi[c] = job.tau * omega[c];

    // Lanes with the library's bits need no sharing: they are cheaper than
    // looking the factors up.
    if constexpr (HasCosSin<V>::value) {
        if (V::cosSin(phi, re, im, count)) return;
    }
    c = 0;
    if (job.share && j <= kShareSide) {
        SharedFactors& share = *job.share;
        for (; c < count && first + c <= kShareSide; ++c) {
            const int i = first + c;
            const int k = SharedFactors::pair(i, j);
            const std::uint32_t bits = bitsOf(omega[c]);
            if (i != j && share.has(k) && share.kept[k].omegaBits == bits) {
                re[c] = share.kept[k].re;
                im[c] = share.kept[k].im;
                continue;
            }
            re[c] = ::cosf(phi[c]);
            im[c] = ::sinf(phi[c]);
            if (i != j && !share.has(k)) share.keep(k, Kept{re[c], im[c], bits});
        }
    }
    for (; c < count; ++c) {
        re[c] = ::cosf(phi[c]);
        im[c] = ::sinf(phi[c]);
    }
}

// Step 1 for one source row (see wave/EvolveLanes.cpp for which cells each
// row writes). Cells i and n-i of a row usually share omega; when their omega
// bits are equal they share the phase factor, the same numbers the C library
// would give again.
template <class V, class S>
void spectraRow(const SpectraJob& job, const SpectraRow& source) {
    const int n = job.n;
    const int half = n / 2;
    const int j = source.j;
    const unsigned both = kIndexCells | kMirrorCells;
    float nearRe[kRun], nearIm[kRun], farRe[kRun], farIm[kRun];
    // The row's frequencies, read from both ends: fetched whole, ahead.
    const float* const omegaRow = job.omega + static_cast<std::ptrdiff_t>(j) * n;
    for (int i = 0; i < n; i += 16) __builtin_prefetch(omegaRow + i);

    if (j == 0) {
        // Sources 0 and n/2 write only their mirrors (themselves); n/2+1 ... n-1 both.
        for (int i : {0, half}) {
            phaseFactors<S>(job, 0, i, 1, nearRe, nearIm);
            spectraRun<V, S>(job, source, i, 1, nearRe, nearIm, kMirrorCells);
        }
        for (int first = half + 1; first < n; first += kRun) {
            const int count = first + kRun <= n ? kRun : n - first;
            phaseFactors<V>(job, 0, first, count, nearRe, nearIm);
            spectraRun<V, S>(job, source, first, count, nearRe, nearIm, both);
        }
        return;
    }

    const unsigned writes = j == half ? kIndexCells : both;
    phaseFactors<S>(job, j, 0, 1, nearRe, nearIm);
    spectraRun<V, S>(job, source, 0, 1, nearRe, nearIm, writes);
    // Runs of cells first ... last <= n/2 and their partners n-last ... n-first.
    for (int first = 1; first <= half; first += kRun) {
        const int last = first + kRun - 1 <= half ? first + kRun - 1 : half;
        const int count = last - first + 1;
        phaseFactors<V>(job, j, first, count, nearRe, nearIm);
        spectraRun<V, S>(job, source, first, count, nearRe, nearIm, writes);
        // The partner of n/2 is itself: the far run stops short of it.
        const int farLast = n - first;
        const int farFirst = n - (last < half ? last : half - 1);
        // A register of far cells whose omegas all equal their partners'
        // takes the partners' factors in one go; any other cell by itself.
        constexpr int W = V::kFloats;
        const int farCount = farLast - farFirst + 1;
        const int nearOfFirst = n - farFirst - first;  // the near cell of far cell 0
        int c = 0;
        for (; c + W <= farCount; c += W) {
            const auto mine = V::loadFloats(omegaRow + farFirst + c);
            const auto partners = V::reversed(V::loadFloats(omegaRow + n - farFirst - c - (W - 1)));
            if (!V::sameBits(mine, partners)) break;
            V::storeFloats(farRe + c, V::reversed(V::loadFloats(nearRe + nearOfFirst - c - (W - 1))));
            V::storeFloats(farIm + c, V::reversed(V::loadFloats(nearIm + nearOfFirst - c - (W - 1))));
        }
        for (; c < farCount; ++c) {
            const int i = farFirst + c;
            if (bitsOf(omegaRow[i]) == bitsOf(omegaRow[n - i])) {
                farRe[c] = nearRe[nearOfFirst - c];
                farIm[c] = nearIm[nearOfFirst - c];
            } else {
                phaseFactors<S>(job, j, i, 1, farRe + c, farIm + c);
            }
        }
        if (farLast >= farFirst) spectraRun<V, S>(job, source, farFirst, farLast - farFirst + 1, farRe, farIm, writes);
    }
}

}  // namespace
}  // namespace pelagon::lanes
