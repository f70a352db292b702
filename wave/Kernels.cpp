#include "wave/Kernels.h"

#include <atomic>

#include "wave/lanes/LaneBuild.h"
#include "wave/lanes/LaneKernels.h"

#if PELAGON_LANE_KERNELS
#include <cpuid.h>
#endif

namespace pelagon {
namespace {

// What this processor and its operating system let the lanes use.
struct LaneFeatures {
    bool avx2 = false;
    bool avx512 = false;
};

#if PELAGON_LANE_KERNELS
// The registers the operating system saves on a context switch, from XCR0
// (readable only where CPUID reports OSXSAVE).
unsigned long long enabledState() {
    unsigned int lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif

// CPUID for the instructions, XGETBV for the state: AVX needs the SSE and
// AVX halves of the registers saved (XCR0 bits 1, 2), AVX-512 also the mask
// registers and both parts of the 512-bit registers (bits 5, 6, 7).
LaneFeatures laneFeatures() {
    LaneFeatures out;
#if PELAGON_LANE_KERNELS
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return out;
    const bool osxsave = (c & bit_OSXSAVE) != 0;
    const bool avx = (c & bit_AVX) != 0;
    if (!osxsave || !avx || __get_cpuid_max(0, nullptr) < 7) return out;
    const unsigned long long state = enabledState();
    constexpr unsigned long long kAvxState = 0x6;
    constexpr unsigned long long kAvx512State = 0xE6;
    __cpuid_count(7, 0, a, b, c, d);
    out.avx2 = (state & kAvxState) == kAvxState && (b & bit_AVX2) != 0;
    constexpr unsigned int kAvx512 = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
    out.avx512 = out.avx2 && (state & kAvx512State) == kAvx512State && (b & kAvx512) == kAvx512;
#endif
    return out;
}

const LaneFeatures& features() {
    static const LaneFeatures found = laneFeatures();
    return found;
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
        case KernelSet::Avx2:
            return features().avx2;
        case KernelSet::Avx512:
            return features().avx512;
    }
    return false;
}

KernelSet bestKernels() {
    if (kernelsAvailable(KernelSet::Avx512)) return KernelSet::Avx512;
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
        case KernelSet::Avx512:
            return "avx512";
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
