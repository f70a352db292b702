/*
 * Keeps an ocean surface between evaluations and redoes only the work that changed settings
 * demand. BuildMesh compares fresh settings with the stored ones, rebuilds or refreshes the
 * spectrum where needed, repairs a mesh of the wrong size, then evolves to the requested time.
 * Spectrum and evolution each choose between lane code and scalar reference through laneTable. A
 * failed allocation ends in abandonSurface, whose cleared built flag sends the next call through a
 * full rebuild.
 */
#include "wave/PelagonSurface.h"

#include <cstddef>
#include <cstdlib>

#include "sdk/FaultInjection.h"
#include "wave/Kernels.h"
#include "wave/lanes/LaneBuild.h"
#include "wave/lanes/LaneKernels.h"

namespace pelagon {
namespace {

// The single-precision value nearest 1/4800 (0x395A740E).
constexpr float kSecondsPerTick = 1.0f / 4800.0f;

constexpr DWORD kFaceFlags = 16;

constexpr std::size_t kArrayAlignment = 64;

// Where the C library can give a cache-line aligned block that free() takes
// back (glibc), the arrays are aligned so that the lane kernels' register loads
// never straddle two cache lines; elsewhere plain malloc.
void* allocateArray(std::size_t bytes) {
    // Asked before either allocator, so a refusal reaches callers as the same null as exhausted
    // memory.
    if (AllocationShouldFail(bytes)) return nullptr;
#if PELAGON_LANE_KERNELS && defined(__GLIBC__)
    void* block = nullptr;
    return posix_memalign(&block, kArrayAlignment, bytes) == 0 ? block : nullptr;
#else
    return std::malloc(bytes);
#endif
}

// Each factor is widened before multiplying: at N = 16384 a grid of 8-byte cells takes 2^31 bytes,
// one more than a 32-bit int holds.
template <typename T>
bool allocateCells(T*& array, int n) {
    array = static_cast<T*>(allocateArray(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * sizeof(T)));
    return array != nullptr;
}

// Nulling the pointer makes a repeated release harmless.
template <typename T>
void freeArray(T*& array) {
    if (array) std::free(array);
    array = nullptr;
}

// N = 128 gives 2 * 128 * 129 = 33024 faces and 129 * 129 = 16641 vertices.
int faceCount(int n) { return 2 * n * (n + 1); }
int vertexCount(int n) { return (n + 1) * (n + 1); }

// Whether a spectral input differs; the first difference decides.
bool spectrumInputsDiffer(const PelagonParameters& a, const PelagonParameters& b) {
    // loopTime and timeScale count as spectral because their product sets the loop frequency to
    // which omega is snapped.
    return a.loopTime != b.loopTime || a.timeScale != b.timeScale || a.seed != b.seed ||
           a.smallWaveLength != b.smallWaveLength || a.patchSizeX != b.patchSizeX ||
           a.patchSizeZ != b.patchSizeZ || a.philipsA != b.philipsA || a.windSpeed != b.windSpeed;
}

}  // namespace

PelagonSurface::~PelagonSurface() { releaseSurface(); }

// Builds without lanes have the reference only, unless a test handed the
// surface the portable lanes.
const lanes::LaneKernels* PelagonSurface::laneTable() const {
    return probeLanes ? probeLanes : lanes::laneKernelsFor(activeKernels());
}

// The lanes cover square grids of 2 or more points a side, which is every grid
// the update cycle builds; anything else keeps the reference.
void PelagonSurface::evolve(float tau, Mesh& mesh) {
    const lanes::LaneKernels* kernels = laneTable();
    const int n = storedSettings.gridSize;
    if (kernels && lanes::coversGrid(fft, n)) {
        evolveLanes(*kernels, tau, mesh);
        return;
    }
    evolveReference(tau, mesh);
}

void PelagonSurface::initSpectrum() {
    if (laneTable()) {
        initSpectrumOrdered();
        return;
    }
    initSpectrumReference();
}

bool PelagonSurface::BuildMesh(TimeValue t, IParamBlock* pblock, Mesh& mesh) {
    PelagonParameters fresh;
    Interval valid;
    fresh.ReadBlock(valid, pblock, t);

    // These members are set before the branches because sizing, faces and spectrum read them.
    currentGridSize = fresh.gridSize;
    const float invN = 1.0f / static_cast<float>(currentGridSize);
    cellSizeZ = invN * fresh.patchSizeZ;
    cellSizeX = invN * fresh.patchSizeX;
    const float tau = (static_cast<float>(t) * kSecondsPerTick) * fresh.timeScale;
    loopPeriod = fresh.loopTime * fresh.timeScale;

    // The flag is needed beside the size test: a new surface already stores the default size 128,
    // so a first request for 128 would otherwise skip allocation.
    if (fresh.gridSize != storedSettings.gridSize || surfaceBuilt == 0) {
        ++counters.fullRebuilds;
        // Stored before the work below, since initSpectrum takes its settings from the stored
        // record.
        storedSettings = fresh;
        fft.setup(storedSettings.gridSize, storedSettings.gridSize);
        releaseSurface();
        if (!allocateSurface(mesh)) return false;
        buildFaces(mesh);
        initSpectrum();
        surfaceBuilt = 1;
    } else if (spectrumInputsDiffer(fresh, storedSettings)) {
        ++counters.spectrumRefreshes;
        // The grid size is unchanged here, so the existing arrays are refilled in place.
        storedSettings = fresh;
        initSpectrum();
    }
    // Also carries over waveHeight and chopSize, which neither test above looks at.
    storedSettings = fresh;

    if (!meshMatchesGrid(mesh)) {
        if (!sizeMesh(mesh)) {
            abandonSurface(mesh);
            return false;
        }
        buildFaces(mesh);
    }

    evolve(tau, mesh);
    return true;
}

bool PelagonSurface::sizeMesh(Mesh& mesh) const {
    const int n = currentGridSize;
    return mesh.setNumFaces(faceCount(n), FALSE, TRUE) && mesh.setNumVerts(vertexCount(n), FALSE, TRUE) &&
           mesh.setNumTVerts(vertexCount(n), FALSE);
}

bool PelagonSurface::meshMatchesGrid(const Mesh& mesh) const {
    const int n = currentGridSize;
    return mesh.getNumFaces() == faceCount(n) && mesh.getNumVerts() == vertexCount(n) &&
           mesh.getNumTVerts() == vertexCount(n);
}

bool PelagonSurface::allocateSurface(Mesh& mesh) {
    const int n = currentGridSize;
    // The chain stops at the first failure. Callers release the old arrays beforehand, so those
    // not reached are still null and abandonSurface can free the rest; without that release the
    // old blocks would leak.
    const bool obtained = sizeMesh(mesh) && allocateCells(h0, n) && allocateCells(hTilde, n) &&
                          allocateCells(dispX, n) && allocateCells(dispZ, n) && allocateCells(omega, n) &&
                          allocateCells(kLength, n);
    surfaceBuilt = 0;
    if (!obtained) abandonSurface(mesh);
    return obtained;
}

void PelagonSurface::abandonSurface(Mesh& mesh) {
    releaseSurface();
    mesh.FreeAll();
    surfaceBuilt = 0;
}

void PelagonSurface::releaseSurface() {
    freeArray(h0);
    freeArray(hTilde);
    freeArray(dispX);
    freeArray(dispZ);
    freeArray(omega);
    freeArray(kLength);
}

// Needs a mesh already sized for currentGridSize. With N = 2 and W = 3, row 0 column 1 has p = 0,
// q = 3, r = 1, s = 4 and yields (0, 3, 1) and (1, 3, 4).
void PelagonSurface::buildFaces(Mesh& mesh) {
    ++counters.facesWrites;
    const int n = currentGridSize;
    const int w = n + 1;
    Face* faces = mesh.faces;
    int f = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= n; ++j) {
            int p, q, r, s;
            if (j >= 1) {
                p = i * w + j - 1;
                q = (i + 1) * w + j - 1;
                r = i * w + j;
                s = (i + 1) * w + j;
            } else {
                // Column 0 has no left neighbour, so both triangles collapse to a line; they still
                // fill two slots, keeping each row at the 2 * (N + 1) faces that faceCount
                // assumes.
                p = r = i * w;
                q = s = (i + 1) * w;
            }
            faces[f].setVerts(static_cast<DWORD>(p), static_cast<DWORD>(q), static_cast<DWORD>(r));
            faces[f].flags = kFaceFlags;
            // The shared edge runs q to r in the first face and r to q in this one, so both wind
            // the same way.
            faces[f + 1].setVerts(static_cast<DWORD>(r), static_cast<DWORD>(q), static_cast<DWORD>(s));
            faces[f + 1].flags = kFaceFlags;
            f += 2;
        }
    }
}

}  // namespace pelagon
