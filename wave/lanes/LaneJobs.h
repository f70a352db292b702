// What the per-frame lane kernels read and write, as plain data: the kernels'
// translation units see no surface, mesh or host type.
#pragma once

#include <cstdint>

#include "wave/Complex.h"

namespace pelagon::lanes {

struct SharedFactors;

// The spectra of one frame (step 1 of the evolution) for an n x n grid at
// simulation time tau.
struct SpectraJob {
    int n = 0;
    float tau = 0.0f;
    float invPatchX = 0.0f;   // 1 / patchSizeX
    float patchSizeZ = 0.0f;  // for the wave number of each source row
    float band = 0.0f;        // 128 / n
    const Complex* h0 = nullptr;
    const float* omega = nullptr;
    const float* kLength = nullptr;
    Complex* hTilde = nullptr;
    Complex* dispX = nullptr;
    Complex* dispZ = nullptr;
    // Phase factors shared across the diagonal of the grid's corner; null:
    // nothing shared.
    SharedFactors* share = nullptr;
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

// The phase factors of cells (i, j) and (j, i), i < j <= kShareSide: the row
// that comes first keeps the factor and the bits of its omega at pair(i, j),
// for the other row to take where its omega has the same bits. Rows may come
// in any order; clear() before the first.
struct SharedFactors {
    Kept kept[kShareCells];
    std::uint64_t filled[(kShareCells + 63) / 64];

    static int pair(int a, int b) { return a < b ? b * (b - 1) / 2 + a : a * (a - 1) / 2 + b; }
    void clear() {
        for (std::uint64_t& word : filled) word = 0;
    }
    bool has(int k) const { return (filled[k / 64] >> (k % 64)) & 1u; }
    void keep(int k, Kept value) {
        kept[k] = value;
        filled[k / 64] |= std::uint64_t{1} << (k % 64);
    }
};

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
    // Stores past the caches (LaneVertices.h): where the two arrays are larger
    // than a second-level cache.
    bool stream = false;
};

}  // namespace pelagon::lanes
