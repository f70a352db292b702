// One frame of the surface on vector lanes, bit for bit wave/Evolve.cpp.
//
// Step 1 writes every cell exactly once, with the value the literal loop leaves
// there after all its overwrites:
//   - rows 1 ... N/2-1: their index values, and rows N-1 ... N/2+1 the mirror
//     values of those sources;
//   - row N/2: its index values;
//   - row 0: cells N/2+1 ... N-1 keep their own index values, and cells
//     0 ... N/2 hold the mirror values of sources 0 and N/2 ... N-1 (the later
//     pass of the literal loop wins; cells 0 and N/2 are their own mirror).
// The row-0 sources 1 ... N/2-1 are always overwritten, so they are not computed.
// The phase factor (cos(tau*omega), sin(tau*omega)) comes from the C library
// cell by cell, as in the reference; cells i and N-i of one row usually share
// omega, and when their omega bits are equal they share the factor; so do
// cells (i, j) and (j, i) of the 64 x 64 corner, kept from one row to a later
// one. The rest of step 1 runs on lanes, in memory order
// (wave/lanes/LaneSpectra.h).
//
// Each row goes straight to its bit-reversed row: the row transforms do not
// care where a row lies, and the column transforms then find their
// permutation done. Step 1 runs band by band into the row transforms, the
// sign pattern is folded into the last pass of each column transform, and the
// vertices are written row by row as the last column pass finishes the rows
// (wave/lanes/LaneFrame.h).
#include <cstddef>

#include "wave/PelagonSurface.h"
#include "wave/lanes/LaneKernels.h"

namespace pelagon {
namespace {

static_assert(sizeof(Point3) == 3 * sizeof(float), "vertices are packed float triples");
static_assert(sizeof(UVVert) == 3 * sizeof(float), "texture vertices are packed float triples");

// A mesh larger than this goes out with stores past the caches.
constexpr std::size_t kSecondLevelCacheBytes = 1024 * 1024;

}  // namespace

void PelagonSurface::evolveLanes(const lanes::LaneKernels& kernels, float tau, Mesh& mesh) {
    ++counters.evolutions;
    const int n = storedSettings.gridSize;
    const int bits = fft.log2Nx;

    // Rows 1 ... 64 share phase factors across the diagonal through a fixed
    // 24 KiB block on the stack.
    lanes::SharedFactors share;
    lanes::SpectraJob job;
    job.n = n;
    job.invPatchX = 1.0f / storedSettings.patchSizeX;
    job.patchSizeZ = storedSettings.patchSizeZ;
    job.band = 128.0f / static_cast<float>(n);
    job.tau = tau;
    job.h0 = h0;
    job.omega = omega;
    job.kLength = kLength;
    job.hTilde = hTilde;
    job.dispX = dispX;
    job.dispZ = dispZ;
    job.share = &share;

    lanes::VertexJob vertices;
    vertices.n = n;
    vertices.chopSize = storedSettings.chopSize;
    vertices.waveHeight = storedSettings.waveHeight;
    vertices.cellSizeX = cellSizeX;
    vertices.cellSizeZ = cellSizeZ;
    vertices.hTilde = hTilde;
    vertices.dispX = dispX;
    vertices.dispZ = dispZ;
    vertices.verts = &mesh.verts[0].x;
    vertices.tVerts = &mesh.tVerts[0].x;
    const std::size_t points = static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1);
    vertices.stream = points * (sizeof(Point3) + sizeof(UVVert)) > kSecondLevelCacheBytes;
    kernels.frame(job, vertices, bits);

    mesh.InvalidateGeomCache();
}

}  // namespace pelagon
