// The synthesised ocean kept between evaluations, and its update cycle.
//
// BuildMesh(t) reads the settings at t into a fresh record, derives the cell
// sizes, the loop period and the simulation time tau = (t * 1/4800) * timeScale,
// then takes one of three paths:
//   - full rebuild, when the grid size changed or nothing is built yet: FFT setup,
//     release and reallocation of the six arrays, mesh sizing, faces, spectrum;
//   - spectrum refresh, when a spectral input changed (loopTime, timeScale, seed,
//     smallWaveLength, patchSizeX, patchSizeZ, philipsA, windSpeed);
//   - otherwise nothing more.
// Every successful path ends with evolve(tau), which writes the vertices and
// texture vertices. waveHeight and chopSize act only through evolve.
//
// Arrays are N*N cells, cell (i, j) at index i + j*N, i along X and j along Z.
// The mesh has (N+1)^2 vertices and texture vertices and 2*N*(N+1) faces.
//
// Every allocation is checked. When one fails, everything obtained is released:
// null arrays, an empty mesh, surfaceBuilt 0, and BuildMesh returns false; the
// next evaluation starts with a full rebuild. If the mesh lost its arrays since
// the last evaluation (a host may free them), it is sized and its faces are
// written again before the evolution.
//
// Not thread-safe: one surface is evaluated by one thread at a time. The spectrum
// reseeds the process-wide C runtime generator.
#pragma once

#include "sdk/Mesh.h"
#include "sdk/ParamBlock.h"
#include "wave/Complex.h"
#include "wave/FFT2D.h"
#include "wave/PelagonParameters.h"

namespace pelagon {

namespace lanes {
struct LaneKernels;
}

// What the update cycle did, so that its paths can be observed by counting.
struct SurfaceCounters {
    long long fullRebuilds = 0;       // full-rebuild paths taken
    long long spectrumRefreshes = 0;  // spectrum-refresh paths taken
    long long evolutions = 0;         // evolve calls
    long long facesWrites = 0;        // buildFaces calls
};

class SurfaceView;
class SurfaceProbe;

class PelagonSurface {
public:
    PelagonSurface() = default;
    ~PelagonSurface();
    PelagonSurface(const PelagonSurface&) = delete;
    PelagonSurface& operator=(const PelagonSurface&) = delete;

    // Evaluates the surface at host time t from the block (null: defaults) into
    // mesh. True when mesh holds the surface at t; false after an allocation
    // failure, with the mesh emptied.
    bool BuildMesh(TimeValue t, IParamBlock* pblock, Mesh& mesh);

    // Frees the six arrays that are allocated and nulls all six pointers.
    void releaseSurface();

    // The state, read-only (see SurfaceView below).
    SurfaceView view() const;

private:
    friend class SurfaceView;
    friend class SurfaceProbe;

    // Sizes the mesh and allocates the six arrays for currentGridSize, in the
    // order h0, hTilde, dispX, dispZ, omega, kLength; sets surfaceBuilt to 0.
    // On failure releases everything, empties the mesh and returns false.
    bool allocateSurface(Mesh& mesh);

    // Writes the 2*N*(N+1) faces. Row i (outer, 0..N-1) and column j (inner,
    // 0..N) give faces (p, q, r) and (r, q, s) with flags 16, where for j >= 1
    // p = i*W+j-1, q = (i+1)*W+j-1, r = i*W+j, s = (i+1)*W+j (W = N+1), and for
    // j = 0 p = r = i*W and q = s = (i+1)*W: each row starts with a degenerate
    // pair. The smoothing-group word is not written.
    void buildFaces(Mesh& mesh);

    // Fills h0, kLength and omega from storedSettings and loopPeriod, reseeding
    // the generator with seed. Runs the active kernel set (wave/Kernels.h):
    // initSpectrumReference, or initSpectrumOrdered where lanes are active.
    void initSpectrum();

    // The literal spectrum: one cell after another in the order of the draws
    // (wave/Spectrum.cpp).
    void initSpectrumReference();

    // The spectrum with the same draws and arithmetic as the reference, written
    // in memory order, each Phillips value taken once for the cells that share
    // it (wave/SpectrumOrdered.cpp).
    void initSpectrumOrdered();

    // The Phillips spectrum P(k) for wind along +X (wave/Spectrum.cpp).
    float phillips(float kx, float kz) const;

    // Builds the spectra at tau, transforms them and writes the vertices and
    // texture vertices of mesh, which must already be sized. Runs the active
    // kernel set (wave/Kernels.h): evolveReference, or evolveLanes.
    void evolve(float tau, Mesh& mesh);

    // The literal evolution (wave/Evolve.cpp).
    void evolveReference(float tau, Mesh& mesh);

    // The evolution on the lanes of one kernel table, bit for bit the reference
    // (wave/EvolveLanes.cpp).
    void evolveLanes(const lanes::LaneKernels& kernels, float tau, Mesh& mesh);

    // The lane table evolve and initSpectrum run: probeLanes where set, else
    // the active kernel set's; null for the reference.
    const lanes::LaneKernels* laneTable() const;

    bool sizeMesh(Mesh& mesh) const;
    bool meshMatchesGrid(const Mesh& mesh) const;
    // Drops everything after a failed allocation.
    void abandonSurface(Mesh& mesh);

    // Surface arrays, null while not allocated (blocks from malloc).
    Complex* h0 = nullptr;      // initial amplitudes
    Complex* hTilde = nullptr;  // height spectrum, then height field
    Complex* dispX = nullptr;   // X displacement spectrum, then field
    Complex* dispZ = nullptr;   // Z displacement spectrum, then field
    float* omega = nullptr;     // angular frequency per cell
    float* kLength = nullptr;   // |k| per cell
    FFT2D fft;
    int surfaceBuilt = 0;  // 1 once a full rebuild completed for currentGridSize
    PelagonParameters storedSettings;
    float cellSizeX = 0.0f;   // patchSizeX / N
    float cellSizeZ = 0.0f;   // patchSizeZ / N
    float loopOmega = 0.0f;   // 2pi / loopPeriod, written only while loopPeriod != 0
    float loopPeriod = 0.0f;  // loopTime * timeScale; 0 = no looping
    int currentGridSize = 0;  // N of the latest evaluation

    SurfaceCounters counters;
    // A lane table that is no kernel set (the portable lanes), set only by
    // tests through SurfaceProbe; null: the active kernel set decides.
    const lanes::LaneKernels* probeLanes = nullptr;
};

// What the object, tests, benchmarks and tools read of a surface: its state by
// the members' names, read-only, always the surface's current values.
class SurfaceView {
public:
    explicit SurfaceView(const PelagonSurface& surface) : s_(surface) {}

    const Complex* h0() const { return s_.h0; }
    const Complex* hTilde() const { return s_.hTilde; }
    const Complex* dispX() const { return s_.dispX; }
    const Complex* dispZ() const { return s_.dispZ; }
    const float* omega() const { return s_.omega; }
    const float* kLength() const { return s_.kLength; }
    const FFT2D& fft() const { return s_.fft; }
    int surfaceBuilt() const { return s_.surfaceBuilt; }
    const PelagonParameters& storedSettings() const { return s_.storedSettings; }
    float cellSizeX() const { return s_.cellSizeX; }
    float cellSizeZ() const { return s_.cellSizeZ; }
    float loopOmega() const { return s_.loopOmega; }
    float loopPeriod() const { return s_.loopPeriod; }
    int currentGridSize() const { return s_.currentGridSize; }
    const SurfaceCounters& counters() const { return s_.counters; }

private:
    const PelagonSurface& s_;
};

inline SurfaceView PelagonSurface::view() const { return SurfaceView(*this); }

}  // namespace pelagon
