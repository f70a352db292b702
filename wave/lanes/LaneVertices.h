// Steps 4 and 5 of the evolution on float lanes, in memory order: vertex row q
// (q = 0 ... n) takes grid row q mod n, and vertex (p, q) gets
//   x = chopSize*Re dispX[g] + p*cellSizeX,  y = waveHeight*Re hTilde[g],
//   z = chopSize*Re dispZ[g] + q*cellSizeZ,
// with g = (p mod n) + (q mod n)*n, and its texture vertex (q/8, p/8, 0) as
// q*0.125 and p*0.125. Lane k is vertex p + k of the row; the same products and
// sums per vertex as the scalar loops, whose order over vertices does not
// matter since every vertex is written once.
#pragma once

#include <cstddef>

#include "wave/lanes/LaneJobs.h"

namespace pelagon::lanes {
namespace {

// Vertices p ... p + V::kFloats - 1 of vertex row q, all with p + k < n.
template <class V>
void vertexCells(const VertexJob& job, int q, int p) {
    using Reg = typename V::Reg;
    const int n = job.n;
    const std::ptrdiff_t g = static_cast<std::ptrdiff_t>(q % n) * n + p;
    const std::ptrdiff_t v = 3 * (static_cast<std::ptrdiff_t>(q) * (n + 1) + p);
    const Reg along = V::count(p);
    const Reg chop = V::splat(job.chopSize);
    const Reg x = V::add(V::mul(chop, V::loadReal(job.dispX + g)), V::mul(along, V::splat(job.cellSizeX)));
    const Reg y = V::mul(V::splat(job.waveHeight), V::loadReal(job.hTilde + g));
    const Reg z = V::add(V::mul(chop, V::loadReal(job.dispZ + g)),
                         V::splat(static_cast<float>(q) * job.cellSizeZ));
    V::storeTriples(job.verts + v, x, y, z);
    V::storeTriples(job.tVerts + v, V::splat(static_cast<float>(q) * 0.125f), V::mul(along, V::splat(0.125f)), V::zero());
}

// The last vertex of row q repeats the first one, one patch further on.
template <class S>
void lastVertex(const VertexJob& job, int q) {
    const int n = job.n;
    const std::ptrdiff_t g = static_cast<std::ptrdiff_t>(q % n) * n;
    const std::ptrdiff_t v = 3 * (static_cast<std::ptrdiff_t>(q) * (n + 1) + n);
    const float along = static_cast<float>(n);
    S::storeTriples(job.verts + v, job.chopSize * job.dispX[g].re + along * job.cellSizeX, job.waveHeight * job.hTilde[g].re,
                    job.chopSize * job.dispZ[g].re + static_cast<float>(q) * job.cellSizeZ);
    S::storeTriples(job.tVerts + v, static_cast<float>(q) * 0.125f, along * 0.125f, 0.0f);
}

template <class V, class S>
void vertices(const VertexJob& job) {
    const int n = job.n;
    for (int q = 0; q <= n; ++q) {
        int p = 0;
        if (n >= V::kFloats) {
            for (; p < n; p += V::kFloats) vertexCells<V>(job, q, p);
        } else {
            for (; p < n; ++p) vertexCells<S>(job, q, p);
        }
        lastVertex<S>(job, q);
    }
}

}  // namespace
}  // namespace pelagon::lanes
