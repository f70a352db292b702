// The kernel table on SSE2 registers: four float lanes, two complex values.
#include "wave/lanes/LaneFFT.h"
#include "wave/lanes/LaneFrame.h"
#include "wave/lanes/LaneKernels.h"
#include "wave/lanes/ScalarLanes.h"
#include "wave/lanes/Sse2Lanes.h"

namespace pelagon::lanes {
namespace {

// The number in the template arguments is how many transforms run at once; it must not exceed n,
// so a 4 x 4 grid (log2n = 2) takes 4.
void sse2FFT2D(Complex* data, int log2n, int direction, bool centre, bool rowsReversed) {
    float* const d = &data->re;
    if (log2n >= 3) {
        fft2D<Sse2, 8>(d, log2n, direction, centre, rowsReversed);
    } else if (log2n == 2) {
        fft2D<Sse2, 4>(d, log2n, direction, centre, rowsReversed);
    } else {
        // Only n = 2 belongs here, as callers must pass log2n >= 1.
        fft2D<Sse2, 2>(d, log2n, direction, centre, rowsReversed);
    }
}

// Only the transform count shrinks with the grid; step 1 and the vertices stay on Sse2, with
// Scalar for single cells.
void sse2Frame(const SpectraJob& spectra, const VertexJob& vertices, int log2n) {
    if (log2n >= 3) {
        frame<Sse2, 8, Sse2, Scalar>(spectra, vertices, log2n);
    } else if (log2n == 2) {
        frame<Sse2, 4, Sse2, Scalar>(spectra, vertices, log2n);
    } else {
        frame<Sse2, 2, Sse2, Scalar>(spectra, vertices, log2n);
    }
}

constexpr LaneKernels kTable{sse2FFT2D, sse2Frame};

}  // namespace

const LaneKernels& sse2Kernels() { return kTable; }

}  // namespace pelagon::lanes
