// The transforms and the vertex write of one frame: the three forward
// transforms of the evolution (sign pattern folded in, rows handed over in
// bit-reversed order) share one setup, and the last column stage runs on the
// three arrays together, so that each vertex row is written while the grid row
// it reads is still in the cache, instead of in a pass of its own that reads
// all three arrays again. Every vertex and every array element gets the value
// the scalar code gives it; only the order of the writes changes.
#pragma once

#include "wave/lanes/LaneFFT.h"
#include "wave/lanes/LaneJobs.h"
#include "wave/lanes/LaneVertices.h"

namespace pelagon::lanes {
namespace {

template <class L, int kLanes, class V, class S>
void frameTransforms(Complex* height, Complex* dispX, Complex* dispZ, int log2n, const VertexJob& vertexJob) {
    constexpr int kForward = 1;
    const Transform2D<L, kLanes> transform(log2n, kForward, true);
    float* const arrays[3] = {&height->re, &dispX->re, &dispZ->re};
    for (float* a : arrays) transform.rowsAndEarlyColumns(a, true);

    const int stages = transform.restStages();
    if (stages == 0) {
        vertices<V, S>(vertexJob);
        return;
    }
    for (float* a : arrays) transform.restColumns(a, 0, stages - 1);

    const Stage& last = transform.restStageAt(stages - 1);
    const int l1 = 1 << last.pass;
    const int span = 1 << last.r;
    const int n = 1 << log2n;
    transform.restStage(Arrays<3>{{arrays[0], arrays[1], arrays[2]}}, stages - 1, [&](int j, int t) {
        for (int m = 0; m < span; ++m) {
            const int row = j + t * span * l1 + m * l1;
            vertexRow<V, S>(vertexJob, row);
            if (row == 0) vertexRow<V, S>(vertexJob, n);  // the last row repeats the first one
        }
    });
}

}  // namespace
}  // namespace pelagon::lanes
