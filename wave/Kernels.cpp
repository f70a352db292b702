#include "wave/Kernels.h"

#include <atomic>

#include "wave/lanes/LaneBuild.h"
#include "wave/lanes/LaneKernels.h"

namespace pelagon {
namespace {

bool processorHasAvx2() {
#if PELAGON_LANE_KERNELS && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<KernelSet>& active() {
    static std::atomic<KernelSet> set{bestKernels()};
    return set;
}

}  // namespace

bool kernelsAvailable(KernelSet set) {
    switch (set) {
        case KernelSet::Reference:
            return true;
        case KernelSet::Sse2:
            return PELAGON_LANE_KERNELS != 0;
        case KernelSet::Avx2: {
            static const bool avx2 = processorHasAvx2();
            return avx2;
        }
    }
    return false;
}

KernelSet bestKernels() {
    if (kernelsAvailable(KernelSet::Avx2)) return KernelSet::Avx2;
    if (kernelsAvailable(KernelSet::Sse2)) return KernelSet::Sse2;
    return KernelSet::Reference;
}

KernelSet activeKernels() { return active().load(std::memory_order_relaxed); }

bool useKernels(KernelSet set) {
    if (!kernelsAvailable(set)) return false;
    active().store(set, std::memory_order_relaxed);
    return true;
}

const char* kernelSetName(KernelSet set) {
    switch (set) {
        case KernelSet::Reference:
            return "reference";
        case KernelSet::Sse2:
            return "sse2";
        case KernelSet::Avx2:
            return "avx2";
    }
    return "?";
}

void fft2DWith(KernelSet set, const FFT2D& fft, Complex* data, int direction) {
    const lanes::LaneKernels* kernels = lanes::laneKernelsFor(set);
    if (kernels && lanes::coversGrid(fft, fft.nx)) {
        kernels->fft2D(data, fft.log2Nx, direction, false, false);
    } else {
        fft.fft2D(data, direction);
    }
}

}  // namespace pelagon
