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
// permutation done. The three transforms follow, the sign pattern folded into
// the last pass of each column transform, and the vertex write, row by row as
// the last column pass finishes the rows (wave/lanes/LaneFrame.h).
#include "wave/PelagonSurface.h"
#include "wave/WaveVector.h"
#include "wave/lanes/LaneKernels.h"

namespace pelagon {
namespace {

static_assert(sizeof(Point3) == 3 * sizeof(float), "vertices are packed float triples");
static_assert(sizeof(UVVert) == 3 * sizeof(float), "texture vertices are packed float triples");

// r with its `bits` low bits reversed.
int reversed(int r, int bits) {
    int out = 0;
    for (int b = 0; b < bits; ++b) out |= ((r >> b) & 1) << (bits - 1 - b);
    return out;
}

// Step 1, every source row. Rows 1 ... 64 share phase factors across the
// diagonal through a fixed 24 KiB block, gone again before the transforms
// (hence never inlined into the frame).
[[gnu::noinline]] void spectra(const lanes::LaneKernels& kernels, lanes::SpectraJob job, int bits, float patchSizeZ) {
    lanes::Kept share[lanes::kShareCells];
    job.share = share;
    const int n = job.n;
    for (int j = 0; j <= n / 2; ++j) {
        lanes::SpectraRow row;
        row.j = j;
        row.kz = waveNumber(j, n, patchSizeZ);
        row.out = reversed(j, bits);
        row.mirrorOut = reversed((n - j) % n, bits);
        kernels.spectraRow(job, row);
    }
}

}  // namespace

void PelagonSurface::evolveLanes(const lanes::LaneKernels& kernels, float tau, Mesh& mesh) {
    ++counters.evolutions;
    const int n = storedSettings.gridSize;
    const int bits = fft.log2Nx;

    lanes::SpectraJob job;
    job.n = n;
    job.invPatchX = 1.0f / storedSettings.patchSizeX;
    job.band = 128.0f / static_cast<float>(n);
    job.tau = tau;
    job.h0 = h0;
    job.omega = omega;
    job.kLength = kLength;
    job.hTilde = hTilde;
    job.dispX = dispX;
    job.dispZ = dispZ;
    spectra(kernels, job, bits, storedSettings.patchSizeZ);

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
    kernels.transformsAndVertices(hTilde, dispX, dispZ, bits, vertices);

    mesh.InvalidateGeomCache();
}

}  // namespace pelagon
