/*
 * Transforms a grid in place by running fft1D over the rows and then the columns, which differ in
 * start and byte stride. Each run is first permuted by bitReverse, then combined in butterfly
 * passes of doubling span. setup must have stored the sizes and logarithms before fft2D, which
 * takes its loop bounds and lengths from them.
 */
#include "wave/FFT2D.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace pelagon {
namespace {

int log2Truncated(int n) {
    return static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0));
}

// Element m of a strided run.
Complex& at(Complex* data, int strideBytes, int m) {
    char* base = reinterpret_cast<char*>(data);
    return *reinterpret_cast<Complex*>(base + static_cast<std::ptrdiff_t>(strideBytes) * m);
}

constexpr int kElementBytes = static_cast<int>(sizeof(Complex));

int pointsOf(int log2n) {
    int n = 1;
    for (int k = 0; k < log2n; ++k) n *= 2;
    return n;
}

}  // namespace

FFT2D::FFT2D(int nxIn, int nyIn) { setup(nxIn, nyIn); }

void FFT2D::setup(int nxIn, int nyIn) {
    nx = nxIn;
    ny = nyIn;
    log2Nx = log2Truncated(nx);
    log2Ny = log2Truncated(ny);
}

void FFT2D::bitReverse(int log2n, Complex* data, int strideBytes) {
    const int n = pointsOf(log2n);
    int j = 0;
    // Stops short of i = n - 1: there j has all its bits set, so the inner loop would bring k to 0
    // and never end.
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) std::swap(at(data, strideBytes, i), at(data, strideBytes, j));
        int k = n / 2;
        // Adds 1 to j from its top bit down, carrying to the right: for n = 8, j runs 0, 4, 2, 6,
        // 1, 5, 3, 7.
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

void FFT2D::fft1D(int direction, int log2n, Complex* data, int strideBytes) {
    const int n = pointsOf(log2n);
    bitReverse(log2n, data, strideBytes);

    float c1 = -1.0f;
    float c2 = 0.0f;
    int l2 = 1;
    for (int pass = 0; pass < log2n; ++pass) {
        const int l1 = l2;
        l2 = 2 * l1;
        float u1 = 1.0f;
        float u2 = 0.0f;
        for (int j = 0; j < l1; ++j) {
            for (int i = j; i < n; i += l2) {
                Complex& a = at(data, strideBytes, i);
                Complex& b = at(data, strideBytes, i + l1);
                const float t1 = u1 * b.re - u2 * b.im;
                const float t2 = u1 * b.im + u2 * b.re;
                b.re = a.re - t1;
                b.im = a.im - t2;
                a.re = a.re + t1;
                a.im = a.im + t2;
            }
            const float z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        // Halves the twiddle angle for the next pass; c2 comes first because it needs the old c1.
        // From c1 = -1 the step becomes -i in direction 1, +i otherwise.
        c2 = std::sqrt((1.0f - c1) * 0.5f);
        if (direction == 1) c2 = -c2;
        c1 = std::sqrt((1.0f + c1) * 0.5f);
    }

    if (direction == 1) {
        // Rows and columns both pass through here, so the two factors multiply in fft2D.
        const float scale = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            Complex& a = at(data, strideBytes, i);
            a.re = a.re * scale;
            a.im = a.im * scale;
        }
    }
}

void FFT2D::fft2D(Complex* data, int direction) const {
    for (int r = 0; r < ny; ++r) {
        fft1D(direction, log2Nx, data + static_cast<std::ptrdiff_t>(r) * ny, kElementBytes);
    }
    for (int c = 0; c < nx; ++c) {
        fft1D(direction, log2Ny, data + c, kElementBytes * ny);
    }
}

}  // namespace pelagon
