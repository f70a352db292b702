/*
 * Picks the kernel table for a requested set, null where there is none, and tells which grids the
 * lanes can take.
 */
#include "wave/lanes/LaneKernels.h"

#include "wave/Kernels.h"
#include "wave/lanes/LaneBuild.h"

namespace pelagon::lanes {

const LaneKernels* laneKernelsFor(KernelSet set) {
    if (!kernelsAvailable(set)) return nullptr;
#if PELAGON_LANE_KERNELS
    if (set == KernelSet::Avx512) return &avx512Kernels();
    if (set == KernelSet::Avx2) return &avx2Kernels();
    if (set == KernelSet::Sse2) return &sse2Kernels();
#endif
    return nullptr;
}

bool coversGrid(const FFT2D& fft, int n) {
    // The bound of 31 keeps the shift from overflowing int.
    return n >= 2 && fft.nx == n && fft.ny == n && fft.log2Nx < 31 && (1 << fft.log2Nx) == n;
}

}  // namespace pelagon::lanes
