// Steps 4 and 5 of the evolution on float lanes, a vertex row at a time, each
// in memory order: vertex row q (q = 0 ... n) takes grid row q mod n, and
// vertex (p, q) gets
//   x = chopSize*Re dispX[g] + p*cellSizeX,  y = waveHeight*Re hTilde[g],
//   z = chopSize*Re dispZ[g] + q*cellSizeZ,
// with g = (p mod n) + (q mod n)*n, and its texture vertex (q*0.125, p*0.125, 0).
// Lane k is vertex p + k of the row: the same products and sums per vertex as
// the scalar loops (their order over vertices and rows does not matter, every
// vertex is written once). The texture coordinate p*0.125 is exact, so the one of vertex
// p + W is that of p plus W*0.125, also exact: the texture row is made by
// adding that step to the registers of its first W vertices. Texture vertices
// do not change from frame to frame, so a register is stored only where the
// mesh does not already hold exactly its bits: the same mesh, without writing
// an unchanged array back to memory every frame.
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
    float* const out = job.verts + 3 * (static_cast<std::ptrdiff_t>(q) * (n + 1) + p);
    const Reg chop = V::splat(job.chopSize);
    const Reg lift = V::splat(job.waveHeight);
    const Reg cellX = V::splat(job.cellSizeX);
    const Reg z0 = V::splat(static_cast<float>(q) * job.cellSizeZ);
    if constexpr (V::kTriplesFromPairs) {
        // The real parts where they lie, in lanes 0, 2, 4, ... of each register.
        constexpr int kHalf = V::kFloats / 2;
        const Reg xa = V::add(V::mul(chop, V::load(&job.dispX[g].re)), V::mul(V::countPairs(p), cellX));
        const Reg xb = V::add(V::mul(chop, V::load(&job.dispX[g + kHalf].re)), V::mul(V::countPairs(p + kHalf), cellX));
        const Reg ya = V::mul(lift, V::load(&job.hTilde[g].re));
        const Reg yb = V::mul(lift, V::load(&job.hTilde[g + kHalf].re));
        const Reg za = V::add(V::mul(chop, V::load(&job.dispZ[g].re)), z0);
        const Reg zb = V::add(V::mul(chop, V::load(&job.dispZ[g + kHalf].re)), z0);
        V::storeTriplesFromPairs(out, xa, xb, ya, yb, za, zb);
    } else {
        const Reg x = V::add(V::mul(chop, V::loadReal(job.dispX + g)), V::mul(V::count(p), cellX));
        const Reg y = V::mul(lift, V::loadReal(job.hTilde + g));
        const Reg z = V::add(V::mul(chop, V::loadReal(job.dispZ + g)), z0);
        V::storeTriples(out, x, y, z);
    }
}

// The last vertex of row q repeats the first one, one patch further on.
template <class S>
void lastVertex(const VertexJob& job, int q) {
    const int n = job.n;
    const std::ptrdiff_t g = static_cast<std::ptrdiff_t>(q % n) * n;
    const std::ptrdiff_t v = 3 * (static_cast<std::ptrdiff_t>(q) * (n + 1) + n);
    const float along = static_cast<float>(n);
    S::storeTriples(job.verts + v, job.chopSize * job.dispX[g].re + along * job.cellSizeX,
                    job.waveHeight * job.hTilde[g].re, job.chopSize * job.dispZ[g].re + static_cast<float>(q) * job.cellSizeZ);
    S::storeTriples(job.tVerts + v, static_cast<float>(q) * 0.125f, along * 0.125f, 0.0f);
}

// Texture vertices 0 ... n-1 of row q, n a multiple of V::kFloats.
template <class V>
void textureRow(const VertexJob& job, int q) {
    using Reg = typename V::Reg;
    constexpr int W = V::kFloats;
    float first[3 * W];
    float step[3 * W];
    for (int k = 0; k < W; ++k) {
        first[3 * k] = static_cast<float>(q) * 0.125f;
        first[3 * k + 1] = static_cast<float>(k) * 0.125f;
        first[3 * k + 2] = 0.0f;
        step[3 * k] = 0.0f;
        step[3 * k + 1] = static_cast<float>(W) * 0.125f;
        step[3 * k + 2] = 0.0f;
    }
    Reg t[3];
    Reg d[3];
    for (int r = 0; r < 3; ++r) {
        t[r] = V::loadFloats(first + r * W);
        d[r] = V::loadFloats(step + r * W);
    }
    float* out = job.tVerts + 3 * static_cast<std::ptrdiff_t>(q) * (job.n + 1);
    for (int p = 0; p < job.n; p += W, out += 3 * W) {
        for (int r = 0; r < 3; ++r) {
            if (!V::sameBits(V::loadFloats(out + r * W), t[r])) V::storeFloats(out + r * W, t[r]);
            t[r] = V::add(t[r], d[r]);
        }
    }
}

// Vertex row q (0 ... n) and its texture vertices.
template <class V, class S>
void vertexRow(const VertexJob& job, int q) {
    const int n = job.n;
    if (n >= V::kFloats) {
        for (int p = 0; p < n; p += V::kFloats) vertexCells<V>(job, q, p);
        textureRow<V>(job, q);
    } else {
        for (int p = 0; p < n; ++p) vertexCells<S>(job, q, p);
        textureRow<S>(job, q);
    }
    lastVertex<S>(job, q);
}

template <class V, class S>
void vertices(const VertexJob& job) {
    for (int q = 0; q <= job.n; ++q) vertexRow<V, S>(job, q);
}

}  // namespace
}  // namespace pelagon::lanes
