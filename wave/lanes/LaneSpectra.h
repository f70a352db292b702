// Step 1 of the evolution on float lanes: the height and displacement spectra
// of a run of source cells of one row j <= n/2, each lane one cell.
//
// For source cell (i, j) with wave vector (kx, kz), |k| = kl and the phase
// factor e = (cos(tau*omega), sin(tau*omega)), taken by the caller:
//   h = h0[idx]*e + conj(h0[mir])*conj(e)
//   index cells:  hTilde = h,        dispX = (0, (-1/kl)*kx) * h,        dispZ likewise with kz
//   mirror cells: hTilde = conj(h),  dispX = (0, (1/kl)*kx) * conj(h),  dispZ likewise
// with both displacements (0, 0) unless kl > 0. Each product and sum is the one
// of the scalar code, in its order; (1/kl) is taken as -((-1)/kl), the same
// number since division rounds symmetrically. Lane k is cell first + k; its
// mirror ((n - i) mod n, (n - j) mod n) lies k cells before the first one's
// mirror, so the mirror side is read and written in falling order.
#pragma once

#include "wave/WaveVector.h"
#include "wave/lanes/LaneJobs.h"

namespace pelagon::lanes {
namespace {

// One register of cells: lanes first ... first + V::kFloats - 1 of row j. A run
// that does not start at i = 0 keeps its mirrors inside the row, which is what
// the falling access needs; the cell i = 0 (its own mirror column) runs alone.
template <class V>
void spectraCells(const SpectraJob& job, const SpectraRow& source, int first, const Complex* e, unsigned writes) {
    using Reg = typename V::Reg;
    const int n = job.n;
    const int half = n / 2;
    const int j = source.j;
    const std::ptrdiff_t mirrorColumn = (n - first) % n;
    const std::ptrdiff_t idx = static_cast<std::ptrdiff_t>(j) * n + first;
    const std::ptrdiff_t mir = static_cast<std::ptrdiff_t>((n - j) % n) * n + mirrorColumn;
    const std::ptrdiff_t idxOut = static_cast<std::ptrdiff_t>(source.out) * n + first;
    const std::ptrdiff_t mirOut = static_cast<std::ptrdiff_t>(source.mirrorOut) * n + mirrorColumn;

    Reg er, ei, ar, ai, br, bi;
    V::loadComplex(e, er, ei);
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

// Cells first ... first + count - 1 of the source row, with e[c] the phase factor of
// cell first + c. Whole registers first; a short end re-runs the last register
// width of the run (those cells get the same values again) or, for runs
// shorter than a register, goes lane by lane on S.
template <class V, class S>
void spectraRun(const SpectraJob& job, const SpectraRow& source, int first, int count, const Complex* e, unsigned writes) {
    constexpr int W = V::kFloats;
    if (count < W || first == 0) {
        for (int c = 0; c < count; ++c) spectraCells<S>(job, source, first + c, e + c, writes);
        return;
    }
    int c = 0;
    for (; c + W <= count; c += W) spectraCells<V>(job, source, first + c, e + c, writes);
    if (c < count) spectraCells<V>(job, source, first + count - W, e + count - W, writes);
}

}  // namespace
}  // namespace pelagon::lanes
