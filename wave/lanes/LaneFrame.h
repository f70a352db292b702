// One frame of the evolution on lanes: step 1, the three forward transforms
// (sign pattern folded in, rows handed over in bit-reversed order, one setup
// shared) and the vertex write, arranged so that the arrays go through memory
// as few times as possible. Every vertex and every array element gets the
// value the scalar code gives it; only the order of the work changes.
//
// From n = 1024 on, where the arrays no longer stay in the caches between the
// steps, step 1 goes straight into the row passes. Source row j writes grid
// rows rev(j) and rev(n - j) (rev: the log2 n bits reversed), so the source
// rows of one band of grid rows, together with their mirrors, are exactly the
// rows of one other band, its partner (a band may be its own). Each pair of
// bands is evolved and at once row-transformed while it sits in the
// second-level cache. A unit of rows (a block of the early column passes)
// pairs with one other unit the same way, and takes its early column passes
// once both are complete; the units are small enough for a pair of them, in
// all three arrays, to stay in that cache. Smaller grids take step 1 for every
// row first and then the row passes, a unit at a time.
//
// The later column passes follow along whole rows, and the last of them runs
// on the three arrays together, so that each vertex row is written while the
// grid row it reads is still in the cache, instead of in a pass of its own
// that reads all three arrays again.
#pragma once

#include "wave/WaveVector.h"
#include "wave/lanes/LaneFFT.h"
#include "wave/lanes/LaneJobs.h"
#include "wave/lanes/LaneSpectra.h"
#include "wave/lanes/LaneVertices.h"

namespace pelagon::lanes {
namespace {

// The grid row that row r pairs with: the output row of the mirror of r's
// source row.
inline int partnerRow(int r, int log2n) {
    const int n = 1 << log2n;
    return reversedBits((n - reversedBits(r, log2n)) % n, log2n);
}

// Step 1 for source row j <= n/2.
template <class V, class S>
void evolveRow(const SpectraJob& job, int log2n, int j) {
    const int n = job.n;
    SpectraRow row;
    row.j = j;
    row.kz = waveNumber(j, n, job.patchSizeZ);
    row.out = reversedBits(j, log2n);
    row.mirrorOut = reversedBits((n - j) % n, log2n);
    spectraRow<V, S>(job, row);
}

// Step 1 for the source rows of the band of grid rows from b on and of its
// partner band from bp on: the rows whose bit-reversed index is at most n/2.
template <class V, class S, int kLanes>
void evolveBands(const SpectraJob& job, int log2n, int b, int bp) {
    for (int first : {b, bp}) {
        for (int t = 0; t < kLanes; ++t) {
            const int j = reversedBits(first + t, log2n);
            if (j <= job.n / 2) evolveRow<V, S>(job, log2n, j);
        }
        if (bp == b) break;
    }
}

// Step 1, the row transforms and the early column passes, fused unit pair by
// unit pair (see above).
template <class V, class S, class L, int kLanes>
void evolveIntoRows(const SpectraJob& job, const Transform2D<L, kLanes>& transform, float* const (&arrays)[3], int log2n) {
    const int n = 1 << log2n;
    const int unit = transform.unitRows();
    for (int u = 0; u < n; u += unit) {
        const int partner = partnerRow(u, log2n) / unit * unit;
        if (partner < u) continue;  // done with its partner
        for (int b = u; b < u + unit; b += kLanes) {
            const int bp = partnerRow(b, log2n) / kLanes * kLanes;
            if (bp < b) continue;  // a unit paired with itself: done with the partner band
            evolveBands<V, S, kLanes>(job, log2n, b, bp);
            for (float* a : arrays) {
                transform.bandRows(a, b);
                if (bp != b) transform.bandRows(a, bp);
            }
        }
        for (float* a : arrays) {
            transform.unitColumns(a, u);
            if (partner != u) transform.unitColumns(a, partner);
        }
    }
}

// The frame of an n x n grid, n = 2^log2n >= kLanes: the transforms on L with
// kLanes transforms at once, step 1 and the vertices on V (and S for single
// cells).
template <class L, int kLanes, class V, class S>
void frame(const SpectraJob& job, const VertexJob& vertexJob, int log2n) {
    constexpr int kForward = 1;
    constexpr int kFusedFrom = 10;
    using Transform = Transform2D<L, kLanes>;
    const bool fused = log2n >= kFusedFrom;
    const Transform transform(log2n, kForward, true, fused ? Transform::fusedBlockBytes(log2n) : Transform::kBlockBytes);
    float* const arrays[3] = {&job.hTilde->re, &job.dispX->re, &job.dispZ->re};
    const int n = 1 << log2n;
    if (job.share) job.share->clear();

    if (fused) {
        evolveIntoRows<V, S>(job, transform, arrays, log2n);
    } else {
        for (int j = 0; j <= n / 2; ++j) evolveRow<V, S>(job, log2n, j);
        for (float* a : arrays) transform.rowsAndEarlyColumns(a, true);
    }

    const int stages = transform.restStages();
    if (stages == 0) {
        vertices<V, S>(vertexJob);
    } else {
        for (float* a : arrays) transform.restColumns(a, 0, stages - 1);
        const Stage& last = transform.restStageAt(stages - 1);
        const int l1 = 1 << last.pass;
        const int span = 1 << last.r;
        transform.restStage(Arrays<3>{{arrays[0], arrays[1], arrays[2]}}, stages - 1, [&](int j, int t) {
            for (int m = 0; m < span; ++m) {
                const int row = j + t * span * l1 + m * l1;
                vertexRow<V, S>(vertexJob, row);
                if (row == 0) vertexRow<V, S>(vertexJob, n);  // the last row repeats the first one
            }
        });
    }
    finishVertices<V>(vertexJob);
}

}  // namespace
}  // namespace pelagon::lanes
