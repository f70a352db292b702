// The kernel tables on the portable lanes (PortableLanes.h): the schedule of
// every lane table in plain C++, for the lane tests on any processor. Not a
// kernel set: nothing in the plug-in or the tools calls these.
#include "wave/lanes/LaneFFT.h"
#include "wave/lanes/LaneFrame.h"
#include "wave/lanes/LaneKernels.h"
#include "wave/lanes/PortableLanes.h"
#include "wave/lanes/ScalarLanes.h"

namespace pelagon::lanes {
namespace {

// The forms of the SSE2 table: 8 transforms at once from n = 8 on, n below.
template <int kPasses>
void portableFFT2D(Complex* data, int log2n, int direction, bool centre, bool rowsReversed) {
    using L = PortableLanes<kPasses>;
    float* const d = &data->re;
    if (log2n >= 3) {
        fft2D<L, 8>(d, log2n, direction, centre, rowsReversed);
    } else if (log2n == 2) {
        fft2D<L, 4>(d, log2n, direction, centre, rowsReversed);
    } else {
        fft2D<L, 2>(d, log2n, direction, centre, rowsReversed);
    }
}

template <int kPasses>
void portableFrame(const SpectraJob& spectra, const VertexJob& vertices, int log2n) {
    using L = PortableLanes<kPasses>;
    if (log2n >= 3) {
        frame<L, 8, L, Scalar>(spectra, vertices, log2n);
    } else if (log2n == 2) {
        frame<L, 4, L, Scalar>(spectra, vertices, log2n);
    } else {
        frame<L, 2, L, Scalar>(spectra, vertices, log2n);
    }
}

constexpr LaneKernels kThreePasses{portableFFT2D<3>, portableFrame<3>};
constexpr LaneKernels kFourPasses{portableFFT2D<4>, portableFrame<4>};

}  // namespace

const LaneKernels& portableKernels(int stagePasses) { return stagePasses >= 4 ? kFourPasses : kThreePasses; }

}  // namespace pelagon::lanes
