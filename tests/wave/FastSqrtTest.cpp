/*
 * Pins fastSqrt to an exact rule: ignore the eight low mantissa bits of the input, then return the
 * correctly rounded root of what remains. Known values and table entries come first, then sweeps
 * over random and systematic inputs. Results are mostly compared as bit patterns through bitsOf,
 * which leaves no tolerance.
 */
#include "wave/FastSqrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "wave/FloatBits.h"

namespace pelagon {
namespace {



TEST(FastSqrt, ExactValues) {
    // Comparing bits also rules out negative zero, which would compare equal as a float.
    EXPECT_EQ(bitsOf(fastSqrt(0.0f)), 0u);
    EXPECT_EQ(fastSqrt(1.0f), 1.0f);
    EXPECT_EQ(fastSqrt(4.0f), 2.0f);
    EXPECT_EQ(fastSqrt(0.25f), 0.5f);
    EXPECT_EQ(fastSqrt(2.0f), std::sqrt(2.0f));
    EXPECT_EQ(fastSqrt(65536.0f), 256.0f);
}

TEST(FastSqrt, TableCornersAndUnusedBits) {
    const auto& table = sqrtTable();
    EXPECT_EQ(table[0x8000], 0u);                                // covers 1.0
    EXPECT_EQ(table[0], bitsOf(std::sqrt(2.0f)) & 0x007FFFFFu);  // covers 2.0
    for (std::uint32_t entry : table) ASSERT_EQ(entry & 0xFF800000u, 0u);
}

// Random positive normal floats across the whole exponent range.
class FastSqrtSweep : public ::testing::Test {
protected:
    float next() {
        // Exponent fields 1 to 254 leave out zero and denormals (0) as well as infinity and NaN
        // (255).
        const std::uint32_t exponent = 1 + static_cast<std::uint32_t>(rng() % 254);
        const std::uint32_t mantissa = static_cast<std::uint32_t>(rng()) & 0x007FFFFFu;
        return floatOf((exponent << 23) | mantissa);
    }
    // Each test gets a new fixture, so its sequence starts from this seed whatever ran before.
    std::mt19937 rng{12345};
};

TEST_F(FastSqrtSweep, IgnoresTheEightLowMantissaBits) {
    for (int k = 0; k < 200000; ++k) {
        const float x = next();
        const float cut = floatOf(bitsOf(x) & ~0xFFu);
        const float filled = floatOf(bitsOf(x) | 0xFFu);
        ASSERT_EQ(bitsOf(fastSqrt(x)), bitsOf(fastSqrt(cut))) << x;
        ASSERT_EQ(bitsOf(fastSqrt(x)), bitsOf(fastSqrt(filled))) << x;
    }
}

TEST_F(FastSqrtSweep, IsTheCorrectlyRoundedRootOfTheTruncatedInput) {
    // Every table entry, at exponents from the bottom, the middle and the top of
    // the range, with random low bits.
    for (std::uint32_t evenExponent : {2u, 126u, 252u}) {
        for (std::uint32_t k = 0; k < 65536u; ++k) {
            // The top bit of k lands in the lowest exponent bit, so one even exponent also covers
            // the odd one above it. With 126, k = 0 starts at 0.5 and k = 0x8000 at 1.0.
            const float x = floatOf((evenExponent << 23) + (k << 8) + (static_cast<std::uint32_t>(rng()) & 0xFFu));
            const float cut = floatOf(bitsOf(x) & ~0xFFu);
            ASSERT_EQ(bitsOf(fastSqrt(x)), bitsOf(std::sqrt(cut))) << x;
        }
    }
    for (int k = 0; k < 200000; ++k) {
        const float x = next();
        const float cut = floatOf(bitsOf(x) & ~0xFFu);
        ASSERT_EQ(bitsOf(fastSqrt(x)), bitsOf(std::sqrt(cut))) << x;
        // Truncation lowers x by less than one part in 2^15, and the root halves a small relative
        // change, hence 2^-16.
        ASSERT_LT(std::fabs(fastSqrt(x) / std::sqrt(static_cast<double>(x)) - 1.0), 1.0 / 65536.0) << x;
    }
}

}  // namespace
}  // namespace pelagon
