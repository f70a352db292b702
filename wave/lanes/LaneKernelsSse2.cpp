// The kernel table on SSE2 registers: four float lanes, two complex values.
#include "wave/lanes/LaneFFT.h"
#include "wave/lanes/LaneFrame.h"
#include "wave/lanes/LaneKernels.h"
#include "wave/lanes/LaneSpectra.h"
#include "wave/lanes/ScalarLanes.h"
#include "wave/lanes/Sse2Lanes.h"

namespace pelagon::lanes {
namespace {

void sse2FFT2D(Complex* data, int log2n, int direction, bool centre, bool rowsReversed) {
    float* const d = &data->re;
    if (log2n >= 3) {
        fft2D<Sse2, 8>(d, log2n, direction, centre, rowsReversed);
    } else if (log2n == 2) {
        fft2D<Sse2, 4>(d, log2n, direction, centre, rowsReversed);
    } else {
        fft2D<Sse2, 2>(d, log2n, direction, centre, rowsReversed);
    }
}

void sse2SpectraRow(const SpectraJob& job, const SpectraRow& row) { spectraRow<Sse2, Scalar>(job, row); }

void sse2Frame(Complex* height, Complex* dispX, Complex* dispZ, int log2n, const VertexJob& job) {
    if (log2n >= 3) {
        frameTransforms<Sse2, 8, Sse2, Scalar>(height, dispX, dispZ, log2n, job);
    } else if (log2n == 2) {
        frameTransforms<Sse2, 4, Sse2, Scalar>(height, dispX, dispZ, log2n, job);
    } else {
        frameTransforms<Sse2, 2, Sse2, Scalar>(height, dispX, dispZ, log2n, job);
    }
}

constexpr LaneKernels kTable{sse2FFT2D, sse2SpectraRow, sse2Frame};

}  // namespace

const LaneKernels& sse2Kernels() { return kTable; }

}  // namespace pelagon::lanes
