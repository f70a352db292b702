// The spectrum of wave/Spectrum.cpp with the same bits, in memory order.
//
// The literal loop runs i outer and j inner, so its writes lie N cells apart,
// and it takes the Phillips spectrum (two exponentials) for every cell. Here:
//   1. the Gaussian pairs are drawn in the same order, one per cell, and stored
//      in memory order of the transposed grid;
//   2. h0 is transposed in place, so the draw of cell (i, j) sits at i + j*N;
//   3. rows are finished in memory order. The four cells (+-kx, +-kz) of a wave
//      vector share P, |k| and omega exactly: kx of column N-i is -kx of column
//      i to the bit (the integer i - N/2 changes sign, and rounding is
//      symmetric), and P and |k| see kx and kz only through their squares. So
//      each value is computed once, with the arithmetic of the literal loop, and
//      written to the cells that share it.
#include <cmath>
#include <cstddef>
#include <utility>

#include "sdk/Point.h"
#include "wave/CrtRandom.h"
#include "wave/FastSqrt.h"
#include "wave/GaussianPair.h"
#include "wave/LoopFloor.h"
#include "wave/PelagonSurface.h"
#include "wave/WaveVector.h"

namespace pelagon {
namespace {

constexpr float kGravity = 9.81f;
constexpr int kTile = 8;

// In-place transpose of an n x n grid of complex values, tile by tile.
void transpose(Complex* a, int n) {
    const std::ptrdiff_t pitch = n;
    for (int r0 = 0; r0 < n; r0 += kTile) {
        for (int c0 = r0; c0 < n; c0 += kTile) {
            const int rEnd = r0 + kTile < n ? r0 + kTile : n;
            const int cEnd = c0 + kTile < n ? c0 + kTile : n;
            for (int r = r0; r < rEnd; ++r) {
                for (int c = (c0 == r0 ? r + 1 : c0); c < cEnd; ++c) std::swap(a[r * pitch + c], a[c * pitch + r]);
            }
        }
    }
}

}  // namespace

void PelagonSurface::initSpectrumOrdered() {
    const float s = 1.0f / std::sqrt(2.0f);
    pelagon::srand(static_cast<unsigned int>(storedSettings.seed));
    if (loopPeriod != 0.0f) loopOmega = kTwoPi / loopPeriod;

    const int n = storedSettings.gridSize;
    const std::ptrdiff_t pitch = n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Complex& draw = h0[i * pitch + j];
            gaussianPair(draw.re, draw.im);
        }
    }
    transpose(h0, n);

    // Cell (i, j) and the cells that share its wave vector's square: (n-i) mod n
    // and (n-j) mod n in each direction (the same cell where that is i or j).
    const int half = n / 2;
    auto finish = [&](int i, int j) {
        const float kx = waveNumber(i, n, storedSettings.patchSizeX);
        const float kz = waveNumber(j, n, storedSettings.patchSizeZ);
        const float root = std::sqrt(phillips(kx, kz));
        const float length = Point2(kx, kz).Length();
        float w = fastSqrt(length * kGravity);
        if (loopPeriod != 0.0f) w = loopFloor(w / loopOmega) * loopOmega;

        const int columns[2] = {i, (n - i) % n};
        const int rows[2] = {j, (n - j) % n};
        for (int b = 0; b < (rows[1] == rows[0] ? 1 : 2); ++b) {
            for (int a = 0; a < (columns[1] == columns[0] ? 1 : 2); ++a) {
                const std::ptrdiff_t idx = columns[a] + rows[b] * pitch;
                h0[idx] = (h0[idx] * s) * root;
                kLength[idx] = length;
                omega[idx] = w;
            }
        }
    };
    // Row 0 and column 0 are their own mirrors; rows j and n-j go together.
    for (int j = 0; j <= half; ++j) {
        for (int i = 0; i <= half; ++i) finish(i, j);
    }
}

}  // namespace pelagon
