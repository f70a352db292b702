// The kernel table on AVX2 registers: eight float lanes, four complex values.
// This translation unit alone is compiled with -mavx2 (and never -mfma); the
// surface calls it only after the processor reported AVX2. Grids too small for
// a whole register row take the SSE2 forms, compiled here as well.
#include "wave/lanes/Avx2Lanes.h"
#include "wave/lanes/LaneFFT.h"
#include "wave/lanes/LaneFrame.h"
#include "wave/lanes/LaneKernels.h"
#include "wave/lanes/ScalarLanes.h"
#include "wave/lanes/Sse2Lanes.h"

#if !defined(__AVX2__) || defined(__FMA__)
#error "LaneKernelsAvx2.cpp must be compiled with -mavx2 and without -mfma"
#endif

namespace pelagon::lanes {
namespace {

void avx2FFT2D(Complex* data, int log2n, int direction, bool centre, bool rowsReversed) {
    float* const d = &data->re;
    if (log2n >= 3) {
        fft2D<Avx2, 8>(d, log2n, direction, centre, rowsReversed);
    } else if (log2n == 2) {
        fft2D<Avx2, 4>(d, log2n, direction, centre, rowsReversed);
    } else {
        fft2D<Sse2, 2>(d, log2n, direction, centre, rowsReversed);
    }
}

void avx2Frame(const SpectraJob& spectra, const VertexJob& vertices, int log2n) {
    if (log2n >= 3) {
        frame<Avx2, 8, Avx2, Scalar>(spectra, vertices, log2n);
    } else if (log2n == 2) {
        frame<Avx2, 4, Avx2, Scalar>(spectra, vertices, log2n);
    } else {
        frame<Sse2, 2, Avx2, Scalar>(spectra, vertices, log2n);
    }
}

constexpr LaneKernels kTable{avx2FFT2D, avx2Frame};

}  // namespace

const LaneKernels& avx2Kernels() { return kTable; }

}  // namespace pelagon::lanes
