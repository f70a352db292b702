// Helpers of the lane tests: forcing a kernel set for a scope, the lane sets
// and why one cannot run here, byte comparison that names the first
// difference, and digests of references shared by several tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "wave/Kernels.h"

namespace pelagon::testing {

// Forces a set while alive and puts the previous one back.
class ForcedKernels {
public:
    explicit ForcedKernels(KernelSet set) : previous_(activeKernels()), ok_(useKernels(set)) {}
    ~ForcedKernels() { useKernels(previous_); }
    ForcedKernels(const ForcedKernels&) = delete;
    ForcedKernels& operator=(const ForcedKernels&) = delete;
    bool ok() const { return ok_; }

private:
    KernelSet previous_;
    bool ok_;
};

// Every lane set, whether or not this processor runs it.
inline std::vector<KernelSet> laneSets() { return {KernelSet::Sse2, KernelSet::Avx2, KernelSet::Avx512}; }

// Why a set cannot run here: the build left the lanes out, or this processor
// (or its operating system) lacks the instructions.
inline std::string whyUnavailable(KernelSet set) {
    const std::string name = kernelSetName(set);
    if (!kernelsAvailable(KernelSet::Sse2)) return name + " (this build has no lane kernels)";
    if (set == KernelSet::Avx512) {
        return name + " (the processor lacks AVX-512 F, DQ, BW or VL, or the operating system does not keep its registers)";
    }
    return name + " (the processor lacks the instructions, or the operating system does not keep their registers)";
}

// The lane sets this machine runs. A test that compares them with the
// reference ends with SKIP_UNLESS_EVERY_LANE_SET_RAN: where a set could not
// run, the test reports skipped, naming what it compared and what it left out
// and why, rather than passing on fewer sets.
inline std::vector<KernelSet> runnableLaneSets() {
    std::vector<KernelSet> sets;
    for (KernelSet set : laneSets()) {
        if (kernelsAvailable(set)) sets.push_back(set);
    }
    return sets;
}

// Empty where every lane set runs; otherwise what ran and what did not.
inline std::string laneSetsLeftOut() {
    std::string ran, left;
    for (KernelSet set : laneSets()) {
        std::string& to = kernelsAvailable(set) ? ran : left;
        to += (to.empty() ? "" : ", ") + (kernelsAvailable(set) ? std::string(kernelSetName(set)) : whyUnavailable(set));
    }
    if (left.empty()) return {};
    return "compared " + (ran.empty() ? std::string("no lane set") : ran) + " with the reference; left out " + left;
}

#define SKIP_UNLESS_EVERY_LANE_SET_RAN()                                         \
    do {                                                                          \
        const std::string leftOut = ::pelagon::testing::laneSetsLeftOut();      \
        if (!leftOut.empty()) GTEST_SKIP() << leftOut;                            \
    } while (false)

inline void PrintTo(KernelSet set, std::ostream* os) { *os << kernelSetName(set); }

inline std::string setName(const ::testing::TestParamInfo<KernelSet>& info) { return kernelSetName(info.param); }

// A 64-bit digest of bytes, to compare a result with a reference computed
// once for several tests without keeping the reference itself.
inline std::uint64_t digest(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ bytes;
    std::size_t k = 0;
    for (; k + 8 <= bytes; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    for (; k < bytes; ++k) h = (h ^ p[k]) * 0x100000001B3u;
    return h;
}

// Equal bytes, or the first float that differs, with both bit patterns.
inline ::testing::AssertionResult sameFloats(const char* what, const void* want, const void* got, std::size_t floats) {
    if (std::memcmp(want, got, floats * sizeof(float)) == 0) return ::testing::AssertionSuccess();
    const auto* a = static_cast<const unsigned char*>(want);
    const auto* b = static_cast<const unsigned char*>(got);
    for (std::size_t k = 0; k < floats; ++k) {
        if (std::memcmp(a + 4 * k, b + 4 * k, 4) != 0) {
            float x, y;
            std::uint32_t bx, by;
            std::memcpy(&x, a + 4 * k, 4);
            std::memcpy(&y, b + 4 * k, 4);
            std::memcpy(&bx, a + 4 * k, 4);
            std::memcpy(&by, b + 4 * k, 4);
            return ::testing::AssertionFailure() << what << ": float " << k << " is " << y << " (0x" << std::hex << by
                                                 << ") instead of " << x << " (0x" << bx << ")" << std::dec;
        }
    }
    return ::testing::AssertionFailure() << what << " differs";
}

}  // namespace pelagon::testing
