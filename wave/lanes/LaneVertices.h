// Steps 4 and 5 of the evolution on float lanes, a segment of a vertex row at
// a time, each in memory order: vertex row q (q = 0 ... n) takes grid row
// q mod n, and vertex (p, q) gets
//   x = chopSize*Re dispX[g] + p*cellSizeX,  y = waveHeight*Re hTilde[g],
//   z = chopSize*Re dispZ[g] + q*cellSizeZ,
// with g = (p mod n) + (q mod n)*n, and its texture vertex (q*0.125, p*0.125, 0).
// Lane k is vertex p + k of the row: the same products and sums per vertex as
// the scalar loops (their order over vertices and rows does not matter, every
// vertex is written once). The texture coordinate p*0.125 is exact, so the one
// of vertex p + W is that of p plus W*0.125, also exact: a run of texture
// vertices is made by adding that step to the registers of its first W.
//
// Texture vertices are written every frame, without first comparing them with
// what the mesh holds: reading the array back cost more than writing it. Where
// the mesh is larger than a second-level cache (VertexJob::stream), both
// arrays go out with stores past the caches: a run of vertices is built in a
// small block on the stack, at the same place within a 64-byte line as its
// destination, and its whole lines are streamed, so that the mesh is never
// read for ownership and does not push the surface arrays out of the caches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wave/lanes/LaneJobs.h"

namespace pelagon::lanes {
namespace {

// Vertices p ... p + V::kFloats - 1 of vertex row q, all with p + k < n.
template <class V>
void vertexCells(const VertexJob& job, int q, int p, float* out) {
    using Reg = typename V::Reg;
    const int n = job.n;
    const std::ptrdiff_t g = static_cast<std::ptrdiff_t>(q % n) * n + p;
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

// Writes count floats from src to dst, src at the same place within a 64-byte
// line as dst: the whole lines of dst with stores past the caches, the parts
// of lines at either end with ordinary stores.
template <class V>
void streamCopy(float* dst, const float* src, int count) {
    constexpr int kLine = 16;
    int head = static_cast<int>(((64 - (reinterpret_cast<std::uintptr_t>(dst) & 63)) & 63) / 4);
    if (head > count) head = count;
    int k = 0;
    for (; k < head; ++k) dst[k] = src[k];
    for (; k + kLine <= count; k += kLine) {
        for (int v = 0; v < kLine; v += V::kFloats) V::streamFloats(dst + k + v, V::loadFloats(src + k + v));
    }
    for (; k < count; ++k) dst[k] = src[k];
}

// Texture vertices first ... first + count - 1 of row q at out, count a
// multiple of V::kFloats.
template <class V>
void textureCells(int q, int first, int count, float* out) {
    using Reg = typename V::Reg;
    constexpr int W = V::kFloats;
    float start[3 * W];
    float step[3 * W];
    for (int k = 0; k < W; ++k) {
        start[3 * k] = static_cast<float>(q) * 0.125f;
        start[3 * k + 1] = static_cast<float>(first + k) * 0.125f;
        start[3 * k + 2] = 0.0f;
        step[3 * k] = 0.0f;
        step[3 * k + 1] = static_cast<float>(W) * 0.125f;
        step[3 * k + 2] = 0.0f;
    }
    Reg t[3];
    Reg d[3];
    for (int r = 0; r < 3; ++r) {
        t[r] = V::loadFloats(start + r * W);
        d[r] = V::loadFloats(step + r * W);
    }
    for (int p = 0; p < count; p += W, out += 3 * W) {
        for (int r = 0; r < 3; ++r) {
            V::storeFloats(out + r * W, t[r]);
            t[r] = V::add(t[r], d[r]);
        }
    }
}

// Vertices staged at once: 16 vertices fill three whole 64-byte lines, so
// every run of a row starts at the same place within a line as the row.
constexpr int kRunVertices = 256;

inline int placeInLine(const float* p) { return static_cast<int>((reinterpret_cast<std::uintptr_t>(p) & 63) / 4); }

// Vertex row q (0 ... n) and its texture vertices.
template <class V, class S>
void vertexRow(const VertexJob& job, int q) {
    const int n = job.n;
    const std::ptrdiff_t row = 3 * static_cast<std::ptrdiff_t>(q) * (n + 1);
    float* const verts = job.verts + row;
    float* const tVerts = job.tVerts + row;
    if (n < V::kFloats) {
        for (int p = 0; p < n; ++p) vertexCells<S>(job, q, p, verts + 3 * p);
        textureCells<S>(q, 0, n, tVerts);
    } else if (!job.stream) {
        for (int p = 0; p < n; p += V::kFloats) vertexCells<V>(job, q, p, verts + 3 * p);
        textureCells<V>(q, 0, n, tVerts);
    } else {
        // The vertices of the row, then its texture vertices: two streams one
        // after the other, not in turns.
        alignas(64) float stage[3 * kRunVertices + 16];
        for (int p0 = 0; p0 < n; p0 += kRunVertices) {
            const int count = n - p0 < kRunVertices ? n - p0 : kRunVertices;
            float* const buffer = stage + placeInLine(verts);
            for (int p = 0; p < count; p += V::kFloats) vertexCells<V>(job, q, p0 + p, buffer + 3 * p);
            streamCopy<V>(verts + 3 * p0, buffer, 3 * count);
        }
        for (int p0 = 0; p0 < n; p0 += kRunVertices) {
            const int count = n - p0 < kRunVertices ? n - p0 : kRunVertices;
            float* const buffer = stage + placeInLine(tVerts);
            textureCells<V>(q, p0, count, buffer);
            streamCopy<V>(tVerts + 3 * p0, buffer, 3 * count);
        }
    }
    lastVertex<S>(job, q);
}

template <class V, class S>
void vertices(const VertexJob& job) {
    for (int q = 0; q <= job.n; ++q) vertexRow<V, S>(job, q);
}

// Makes the streamed stores of a frame visible to every thread before the
// mesh is handed back.
template <class V>
void finishVertices(const VertexJob& job) {
    if (job.stream) V::fenceStreams();
}

}  // namespace
}  // namespace pelagon::lanes
