// The wave number of a spectral cell along one axis, shared by the spectrum and
// the evolution so that both evaluate it identically.
//
// Cell index i of an N-cell axis stands for
//   k = (i - N/2) * (1/patchSize) * 2pi * (128/N)
// in single precision, left to right (N/2 integer division, 128/N a float
// division). Whatever N, the band runs from -128pi/patchSize to just below
// +128pi/patchSize; a larger grid samples it more finely.
#pragma once

namespace pelagon {

// 2pi in single precision (0x40C90FDB).
constexpr float kTwoPi = 6.2831855f;

inline float waveNumber(int i, int n, float patchSize) {
    return static_cast<float>(i - n / 2) * (1.0f / patchSize) * kTwoPi *
           (128.0f / static_cast<float>(n));
}

}  // namespace pelagon
