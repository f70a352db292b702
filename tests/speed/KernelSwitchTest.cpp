// The kernel switch: what is available, what the process starts with, and that
// forcing a set the build or the processor lacks changes nothing.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "LaneTesting.h"
#include "wave/FFT2D.h"
#include "wave/lanes/LaneBuild.h"
#include "wave/lanes/LaneKernels.h"

namespace pelagon::testing {
namespace {

const KernelSet kAll[] = {KernelSet::Reference, KernelSet::Sse2, KernelSet::Avx2, KernelSet::Avx512};

// Whether this build has the lanes: the build option, as the library sees it.
constexpr bool laneBuild() { return PELAGON_LANE_KERNELS != 0; }

TEST(KernelSwitch, OffersTheReferenceEverywhereAndLanesOnlyWhereTheyAreExact) {
    EXPECT_TRUE(kernelsAvailable(KernelSet::Reference));
    // SSE2 lanes exist exactly where the build compiled them: by default every
    // 64-bit x86 build (scalar SSE arithmetic), never the x87 build of release
    // 6, and none with the lane kernels switched off.
    EXPECT_EQ(kernelsAvailable(KernelSet::Sse2), laneBuild());
#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
    // The C runtime's own reading of CPUID and of the state the operating
    // system saves (XGETBV) agrees.
    EXPECT_EQ(kernelsAvailable(KernelSet::Avx2), laneBuild() && __builtin_cpu_supports("avx2"));
    EXPECT_EQ(kernelsAvailable(KernelSet::Avx512),
              laneBuild() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                  __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"));
#endif
    if (kernelsAvailable(KernelSet::Avx512)) {
        EXPECT_TRUE(kernelsAvailable(KernelSet::Avx2));
    }
    if (kernelsAvailable(KernelSet::Avx2)) {
        EXPECT_TRUE(kernelsAvailable(KernelSet::Sse2));
    }
}

TEST(KernelSwitch, StartsWithTheFastestAvailableSet) {
    const KernelSet best = bestKernels();
    EXPECT_EQ(activeKernels(), best);
    EXPECT_TRUE(kernelsAvailable(best));
    if (kernelsAvailable(KernelSet::Avx512)) {
        EXPECT_EQ(best, KernelSet::Avx512);
    } else if (kernelsAvailable(KernelSet::Avx2)) {
        EXPECT_EQ(best, KernelSet::Avx2);
    } else if (kernelsAvailable(KernelSet::Sse2)) {
        EXPECT_EQ(best, KernelSet::Sse2);
    } else {
        EXPECT_EQ(best, KernelSet::Reference);
    }
}

TEST(KernelSwitch, ForcesAvailableSetsAndRefusesTheOthers) {
    const KernelSet start = activeKernels();
    for (KernelSet set : kAll) {
        if (kernelsAvailable(set)) {
            ForcedKernels forced(set);
            EXPECT_TRUE(forced.ok());
            EXPECT_EQ(activeKernels(), set);
        } else {
            EXPECT_FALSE(useKernels(set)) << kernelSetName(set);
            EXPECT_EQ(activeKernels(), start);
        }
    }
    EXPECT_EQ(activeKernels(), start);
}

TEST(KernelSwitch, NamesEachSet) {
    std::set<std::string> names;
    for (KernelSet set : kAll) names.insert(kernelSetName(set));
    EXPECT_EQ(names, (std::set<std::string>{"reference", "sse2", "avx2", "avx512"}));
}

// The portable lanes are for the tests alone: no kernel set, and so neither
// the start of a process nor a forced set, ever runs them.
TEST(KernelSwitch, NeverRunsThePortableLanes) {
    for (KernelSet set : kAll) {
        for (int stagePasses : {3, 4}) EXPECT_NE(lanes::laneKernelsFor(set), &lanes::portableKernels(stagePasses)) << kernelSetName(set);
    }
}

// fft2DWith on grids the lanes do not take (not square) gives the reference.
TEST(KernelSwitch, TransformsOtherGridsWithTheReference) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Complex> in(32);
    for (Complex& c : in) c = Complex{unit(rng), unit(rng)};
    const FFT2D fft(8, 4);
    std::vector<Complex> want = in;
    fft.fft2D(want.data(), 1);
    for (KernelSet set : kAll) {
        std::vector<Complex> got = in;
        fft2DWith(set, fft, got.data(), 1);
        EXPECT_TRUE(sameFloats(kernelSetName(set), want.data(), got.data(), 2 * want.size()));
    }
}

// Through the public entry, a square grid on every available set.
TEST(KernelSwitch, TransformsSquareGridsOnEverySet) {
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int n : {2, 16, 64}) {
        std::vector<Complex> in(static_cast<std::size_t>(n) * n);
        for (Complex& c : in) c = Complex{unit(rng), unit(rng)};
        const FFT2D fft(n, n);
        for (int direction : {1, 3}) {
            std::vector<Complex> want = in;
            fft.fft2D(want.data(), direction);
            for (KernelSet set : kAll) {
                if (!kernelsAvailable(set)) continue;
                std::vector<Complex> got = in;
                fft2DWith(set, fft, got.data(), direction);
                EXPECT_TRUE(sameFloats(kernelSetName(set), want.data(), got.data(), 2 * want.size())) << n << " " << direction;
            }
        }
    }
}

}  // namespace
}  // namespace pelagon::testing
