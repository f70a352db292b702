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
// omega, and when their omega bits are equal they share the factor. The rest of
// step 1 runs on lanes, in memory order.
//
// Each row goes straight to its bit-reversed row: the row transforms do not
// care where a row lies, and the column transforms then find their
// permutation done. The three transforms follow, the sign pattern folded into
// the last pass of each column transform, and the vertex write in memory order.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "wave/PelagonSurface.h"
#include "wave/WaveVector.h"
#include "wave/lanes/LaneKernels.h"

namespace pelagon {
namespace {

static_assert(sizeof(Point3) == 3 * sizeof(float), "vertices are packed float triples");
static_assert(sizeof(UVVert) == 3 * sizeof(float), "texture vertices are packed float triples");

constexpr int kForward = 1;
// Source cells per run: the phase factors of a run and of its mirror run live
// on the stack (2 x 128 complex values).
constexpr int kRun = 128;

std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// r with its `bits` low bits reversed.
int reversed(int r, int bits) {
    int out = 0;
    for (int b = 0; b < bits; ++b) out |= ((r >> b) & 1) << (bits - 1 - b);
    return out;
}

Complex phaseFactor(float tau, float omega) {
    const float phi = tau * omega;
    return Complex{std::cos(phi), std::sin(phi)};
}

}  // namespace

void PelagonSurface::evolveLanes(const lanes::LaneKernels& kernels, float tau, Mesh& mesh) {
    ++counters.evolutions;
    const int n = storedSettings.gridSize;
    const int half = n / 2;
    const unsigned both = lanes::kIndexCells | lanes::kMirrorCells;

    lanes::SpectraJob job;
    job.n = n;
    job.invPatchX = 1.0f / storedSettings.patchSizeX;
    job.band = 128.0f / static_cast<float>(n);
    job.h0 = h0;
    job.kLength = kLength;
    job.hTilde = hTilde;
    job.dispX = dispX;
    job.dispZ = dispZ;

    Complex near[kRun];
    Complex far[kRun];
    auto factor = [this, tau, n](int i, int j) { return phaseFactor(tau, omega[i + j * n]); };

    const int bits = fft.log2Nx;
    for (int j = 0; j <= half; ++j) {
        lanes::SpectraRow row;
        row.j = j;
        row.kz = waveNumber(j, n, storedSettings.patchSizeZ);
        row.out = reversed(j, bits);
        row.mirrorOut = reversed((n - j) % n, bits);
        const float* rowOmega = omega + static_cast<std::ptrdiff_t>(j) * n;
        if (j == 0) {
            // Sources 0 and N/2 write only their mirrors (themselves); N/2+1 ... N-1 both.
            const Complex e0 = factor(0, 0);
            kernels.spectra(job, row, 0, 1, &e0, lanes::kMirrorCells);
            const Complex eh = factor(half, 0);
            kernels.spectra(job, row, half, 1, &eh, lanes::kMirrorCells);
            for (int first = half + 1; first < n; first += kRun) {
                const int count = first + kRun <= n ? kRun : n - first;
                for (int c = 0; c < count; ++c) near[c] = factor(first + c, 0);
                kernels.spectra(job, row, first, count, near, both);
            }
            continue;
        }

        const unsigned writes = j == half ? lanes::kIndexCells : both;
        const Complex e0 = factor(0, j);
        kernels.spectra(job, row, 0, 1, &e0, writes);
        // Runs of cells first ... last <= N/2 and their partners N-last ... N-first.
        for (int first = 1; first <= half; first += kRun) {
            const int last = first + kRun - 1 <= half ? first + kRun - 1 : half;
            const int count = last - first + 1;
            for (int c = 0; c < count; ++c) near[c] = factor(first + c, j);
            // The partner of N/2 is itself: the far run stops short of it.
            const int farLast = n - first;
            const int farFirst = n - (last < half ? last : half - 1);
            const int farCount = farLast - farFirst + 1;
            for (int c = 0; c < farCount; ++c) {
                const int i = farFirst + c;
                const int partner = n - i;
                far[c] = bitsOf(rowOmega[i]) == bitsOf(rowOmega[partner]) ? near[partner - first] : factor(i, j);
            }
            kernels.spectra(job, row, first, count, near, writes);
            if (farCount > 0) kernels.spectra(job, row, farFirst, farCount, far, writes);
        }
    }

    kernels.fft2D(hTilde, bits, kForward, true, true);
    kernels.fft2D(dispX, bits, kForward, true, true);
    kernels.fft2D(dispZ, bits, kForward, true, true);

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
    kernels.vertices(vertices);

    mesh.InvalidateGeomCache();
}

}  // namespace pelagon
