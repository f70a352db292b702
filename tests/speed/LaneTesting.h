// Helpers of the lane tests: forcing a kernel set for a scope, the sets this
// processor runs, and byte comparison that names the first difference.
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

// Every lane set, whether or not this processor runs it (tests skip those it
// does not, so that the report shows what was left out).
inline std::vector<KernelSet> laneSets() { return {KernelSet::Sse2, KernelSet::Avx2}; }

inline void PrintTo(KernelSet set, std::ostream* os) { *os << kernelSetName(set); }

inline std::string setName(const ::testing::TestParamInfo<KernelSet>& info) { return kernelSetName(info.param); }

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
