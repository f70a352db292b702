// Helpers of the lane tests: forcing a kernel set for a scope, the lane sets
// and the rows of the tests' tables (the lane sets and the portable lanes) and
// why one cannot run here, byte comparison that names the first difference, and
// digests of references shared by several tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "wave/Kernels.h"
#include "wave/PelagonSurface.h"
#include "wave/SurfaceProbe.h"
#include "wave/lanes/LaneKernels.h"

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

// A row of the lane tests' tables: a lane set of the kernel switch, or the
// lane schedule on the portable lanes (wave/lanes/PortableLanes.h) with stages
// of three or four passes, which is no kernel set and which the tests hand to
// a surface themselves.
struct LaneRow {
    std::string name;
    KernelSet set = KernelSet::Reference;          // for the lane sets
    const lanes::LaneKernels* portable = nullptr;  // for the portable rows
};

// Every row, whether or not it runs here.
inline std::vector<LaneRow> laneRows() {
    std::vector<LaneRow> rows;
    for (KernelSet set : laneSets()) rows.push_back({kernelSetName(set), set, nullptr});
    rows.push_back({"portable-3", KernelSet::Reference, &lanes::portableKernels(3)});
    rows.push_back({"portable-4", KernelSet::Reference, &lanes::portableKernels(4)});
    return rows;
}

// The portable rows run on every build: like the reference they round each
// float operation to single precision (SSE; the x87 unit of the 32-bit build,
// with -ffloat-store, rounds every temporary back to a float).
inline bool rowRuns(const LaneRow& row) { return row.portable || kernelsAvailable(row.set); }

// The row's kernel table: the portable one, or the lane set's.
inline const lanes::LaneKernels* rowKernels(const LaneRow& row) {
    return row.portable ? row.portable : lanes::laneKernelsFor(row.set);
}

// A row on one surface while alive: its lane set forced, or its portable table
// handed to the surface.
class RowOnSurface {
public:
    RowOnSurface(const LaneRow& row, PelagonSurface& surface)
        : surface_(surface), forced_(row.portable ? activeKernels() : row.set) {
        SurfaceProbe(surface_).runLanes(row.portable);
    }
    ~RowOnSurface() { SurfaceProbe(surface_).runLanes(nullptr); }
    RowOnSurface(const RowOnSurface&) = delete;
    RowOnSurface& operator=(const RowOnSurface&) = delete;
    bool ok() const { return forced_.ok(); }

private:
    PelagonSurface& surface_;
    ForcedKernels forced_;
};

// The rows this machine runs. A test that compares them with the reference
// ends with SKIP_UNLESS_EVERY_LANE_ROW_RAN: where a row could not run, the test
// reports skipped, naming what it compared and what it left out and why,
// rather than passing on fewer rows.
inline std::vector<LaneRow> runnableLaneRows() {
    std::vector<LaneRow> rows;
    for (const LaneRow& row : laneRows()) {
        if (rowRuns(row)) rows.push_back(row);
    }
    return rows;
}

// Empty where every row runs; otherwise what ran (the portable rows at least)
// and what did not.
inline std::string laneRowsLeftOut() {
    std::string ran, left;
    for (const LaneRow& row : laneRows()) {
        std::string& to = rowRuns(row) ? ran : left;
        to += (to.empty() ? "" : ", ") + (rowRuns(row) ? row.name : whyUnavailable(row.set));
    }
    if (left.empty()) return {};
    return "compared " + ran + " with the reference; left out " + left;
}

#define SKIP_UNLESS_EVERY_LANE_ROW_RAN()                                         \
    do {                                                                          \
        const std::string leftOut = ::pelagon::testing::laneRowsLeftOut();       \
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
            // One stream for the whole message: AssertionResult takes each
            // operand through a stream of its own, which drops std::hex.
            std::ostringstream message;
            message << what << ": float " << k << " is " << y << " (0x" << std::hex << by << std::dec << ") instead of "
                    << x << " (0x" << std::hex << bx << ")";
            return ::testing::AssertionFailure() << message.str();
        }
    }
    return ::testing::AssertionFailure() << what << " differs";
}

}  // namespace pelagon::testing
