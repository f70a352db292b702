// The lanes' sinf and cosf (wave/lanes/SinCosAvx512.h) against the C library
// on the edges of every range of the argument reduction, and the handling of
// counts that end inside a register and of registers holding an infinity or
// NaN. All 2^32 floats: SinCosEveryFloatTest.cpp (labelled long).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "SinCosTesting.h"
#include "wave/FloatBits.h"

namespace pelagon::testing {
namespace {

struct RangeCase {
    const char* name;
    std::vector<float> x;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class LaneSinCos : public ::testing::TestWithParam<RangeCase> {};

// Each case fills registers of sixteen with its arguments, both signs.
TEST_P(LaneSinCos, GivesTheCLibraryBits) {
    const std::string why = whySinCosUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::vector<float> x;
    for (float v : GetParam().x) {
        x.push_back(v);
        x.push_back(-v);
    }
    while (x.size() % 16 != 0) x.push_back(x[x.size() % GetParam().x.size()]);
    std::vector<float> sine(x.size()), cosine(x.size());
    lanes::avx512SinCos(x.data(), sine.data(), cosine.data(), static_cast<int>(x.size()));
    for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_EQ(bitsOf(sine[k]), bitsOf(::sinf(x[k]))) << "sinf(" << std::hexfloat << x[k] << ")";
        EXPECT_EQ(bitsOf(cosine[k]), bitsOf(::cosf(x[k]))) << "cosf(" << std::hexfloat << x[k] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, LaneSinCos,
    ::testing::Values(
        RangeCase{"Tiny", {0.0f, 1e-45f, 0x1p-126f, 0x1.fffffcp-127f, 0x1p-20f, 0x1.fffffep-13f}},
        RangeCase{"Small", {0x1p-12f, 0x1.000002p-12f, 0.1f, 0.5f, 0.785f, 0x1.921fb4p-1f, 0x1.921fb6p-1f, 0x1.fffffep-2f}},
        // From the edge of the first range (the field below bits 20 changes at
        // 0x1p-1 + ...) to just below 120, quarter turns around multiples of pi/2.
        RangeCase{"Reduced", {0x1p+0f, 1.5707963f, 1.5707964f, 3.1415925f, 3.1415927f, 4.712389f, 6.2831855f, 100.0f,
                              0x1.dffffep+6f, 0x1.dfe000p+6f, 117.80972f, 0x1.fffffep-1f}},
        // From 120 on: every exponent's 2/pi words and shifts, large multiples
        // of pi/2 and the largest float.
        RangeCase{"Large", {120.0f, 0x1.e00002p+6f, 128.0f, 1000.0f, 12345.678f, 102940.4f, 0x1p+24f, 0x1.fffffep+30f,
                            1e10f, 6.2831853e15f, 1e20f, 0x1p+100f, 1e30f, 1e38f,
                            std::numeric_limits<float>::max()}}),
    [](const ::testing::TestParamInfo<RangeCase>& p) { return std::string(p.param.name); });

// Counts that end inside a register write only their own elements; a register
// with an infinity or NaN gives the library's results for every lane in it
// (the library's own calls).
TEST(LaneSinCosCounts, WritesOnlyTheCountAndLeavesNonFiniteRegistersToTheLibrary) {
    const std::string why = whySinCosUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    constexpr float kUntouched = 42.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CountCase {
        int count;
        int nonFiniteAt;  // -1: none
        float nonFinite;
    };
    for (const CountCase c : {CountCase{1, -1, 0.0f}, CountCase{15, -1, 0.0f}, CountCase{17, -1, 0.0f},
                              CountCase{31, 20, inf}, CountCase{32, 3, -inf}, CountCase{33, 32, nan}}) {
        std::vector<float> x(48), sine(48, kUntouched), cosine(48, kUntouched);
        for (int k = 0; k < 48; ++k) x[k] = 0.37f * static_cast<float>(k) * static_cast<float>(k + 5) - 40.0f;
        if (c.nonFiniteAt >= 0) x[c.nonFiniteAt] = c.nonFinite;
        lanes::avx512SinCos(x.data(), sine.data(), cosine.data(), c.count);
        for (int k = 0; k < 48; ++k) {
            SCOPED_TRACE(::testing::Message() << "count " << c.count << ", element " << k);
            if (k < c.count) {
                EXPECT_EQ(bitsOf(sine[k]), bitsOf(::sinf(x[k])));
                EXPECT_EQ(bitsOf(cosine[k]), bitsOf(::cosf(x[k])));
            } else {
                EXPECT_EQ(sine[k], kUntouched);
                EXPECT_EQ(cosine[k], kUntouched);
            }
        }
    }
}

}  // namespace
}  // namespace pelagon::testing
