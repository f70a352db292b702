// What the per-frame lane kernels read and write, as plain data: the kernels'
// translation units see no surface, mesh or host type.
#pragma once

#include <cstdint>

#include "wave/Complex.h"

namespace pelagon::lanes {

// The spectra of one frame (step 1 of the evolution) for an n x n grid at
// simulation time tau.
struct SpectraJob {
    int n = 0;
    float tau = 0.0f;
    float invPatchX = 0.0f;  // 1 / patchSizeX
    float band = 0.0f;       // 128 / n
    const Complex* h0 = nullptr;
    const float* omega = nullptr;
    const float* kLength = nullptr;
    Complex* hTilde = nullptr;
    Complex* dispX = nullptr;
    Complex* dispZ = nullptr;
    // Phase factors kept for a later row: that of cell (a, b), b < a <= kShareSide,
    // and the bits of its omega at share[a*(a-1)/2 + b], for cell (b, a) of row
    // a. Null: nothing shared.
    struct Kept* share = nullptr;
};

struct Kept {
    float re;
    float im;
    std::uint32_t omegaBits;
};

// The corner of the grid whose phase factors are shared across rows, and the
// room that takes.
constexpr int kShareSide = 64;
constexpr int kShareCells = kShareSide * (kShareSide + 1) / 2;

// One source row j <= n/2 of step 1: its wave number, and the grid rows its
// index cells (row j) and mirror cells (row (n - j) mod n) are written to.
// The evolution writes them to bit-reversed rows (see LaneFFT.h, rowsReversed).
struct SpectraRow {
    int j = 0;
    float kz = 0.0f;
    int out = 0;
    int mirrorOut = 0;
};

// Which cells a run of source cells writes: its own (index) cells, the cells of
// its mirrors, or both.
enum SpectraWrites : unsigned { kIndexCells = 1u, kMirrorCells = 2u };

// The vertices and texture vertices of one frame: (n+1)^2 triples each.
struct VertexJob {
    int n = 0;
    float chopSize = 0.0f;
    float waveHeight = 0.0f;
    float cellSizeX = 0.0f;
    float cellSizeZ = 0.0f;
    const Complex* hTilde = nullptr;
    const Complex* dispX = nullptr;
    const Complex* dispZ = nullptr;
    float* verts = nullptr;   // x, y, z of vertex p + q*(n+1)
    float* tVerts = nullptr;  // u, v, w of texture vertex p + q*(n+1)
};

}  // namespace pelagon::lanes
