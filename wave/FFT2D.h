// In-place two-dimensional complex FFT of a grid, rows then columns.
//
// The 1-D kernel is the iterative radix-2 decimation-in-time Cooley-Tukey FFT:
// a bit-reversal permutation, then log2 n butterfly passes whose twiddles come
// from a half-angle recurrence (two square roots per pass, no sine or cosine).
// All arithmetic is single precision. This scalar form is the reference every
// faster path must match byte for byte.
//
//   direction 1:      X[k] = (1/n) * sum_m x[m] * e^(-2 pi i m k / n)
//   any other value:  X[k] =         sum_m x[m] * e^(+2 pi i m k / n)
#pragma once

#include "wave/Complex.h"

namespace pelagon {

class FFT2D {
public:
    int nx = 0;      // points of each row transform
    int ny = 0;      // number of rows; also the row pitch in elements and the column length
    int log2Nx = 0;  // log2 of nx
    int log2Ny = 0;  // log2 of ny

    // Zero sizes, no logarithm taken; call setup before transforming.
    FFT2D() = default;
    FFT2D(int nx, int ny);

    // Stores the sizes; each logarithm is ln(n)/ln(2) in double, truncated.
    void setup(int nx, int ny);

    // Transforms n = 2^log2n elements in place; element m lies strideBytes*m
    // bytes after data. Reads no field of this object.
    static void fft1D(int direction, int log2n, Complex* data, int strideBytes);

    // The bit-reversal step of fft1D on its own: swaps elements i and j for
    // every i < j where j is i with its log2n low bits reversed.
    static void bitReverse(int log2n, Complex* data, int strideBytes);

    // Transforms the grid in place: element (c, r) at index c + r*ny. Every row
    // (nx values, stride 8 bytes), then every column (ny values, stride 8*ny).
    void fft2D(Complex* data, int direction) const;
};

}  // namespace pelagon
