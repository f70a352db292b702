/*
 * Checks that the command line's number readers take a text as a whole or refuse it. Each test
 * hands texts to parseInteger, parseFloat or parseDouble and compares the optional that comes
 * back, where nullopt means refused. The integer and float tests walk tables, with the text as the
 * trace so that a failure names its row; the double test states its few cases directly. Stray
 * spaces, trailing letters and values that are not finite are refused, not trimmed or clamped.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/cli/Numbers.h"
#include "wave/FloatBits.h"

using pelagon::bitsOf;
using pelagon::cli::parseDouble;
using pelagon::cli::parseFloat;
using pelagon::cli::parseInteger;

namespace {


struct IntegerCase {
    const char* text;
    // Both limits are inclusive: with 1 and 14, the texts 1 and 14 are accepted while 0 and 15 are
    // refused.
    long long lo, hi;
    std::optional<long long> expected;
};

struct FloatCase {
    const char* text;
    std::optional<std::uint32_t> bits;  // nothing: refused
};

}  // namespace

TEST(Numbers, IntegersMustBeWholeAndInRange) {
    const IntegerCase cases[] = {
        {"7", 1, 14, 7},
        {"+7", 1, 14, 7},
        {"1", 1, 14, 1},
        {"14", 1, 14, 14},
        {"0", 1, 14, std::nullopt},
        {"15", 1, 14, std::nullopt},
        {"-2147483648", INT_MIN, INT_MAX, INT_MIN},
        {"2147483647", INT_MIN, INT_MAX, INT_MAX},
        {"2147483648", INT_MIN, INT_MAX, std::nullopt},
        {"-2147483649", INT_MIN, INT_MAX, std::nullopt},
        {"99999999999999999999", INT_MIN, INT_MAX, std::nullopt},  // beyond long long too
        {"-0", INT_MIN, INT_MAX, 0},
        {"", INT_MIN, INT_MAX, std::nullopt},
        {"+", INT_MIN, INT_MAX, std::nullopt},
        {"+-1", INT_MIN, INT_MAX, std::nullopt},
        {"++1", INT_MIN, INT_MAX, std::nullopt},
        {" 1", INT_MIN, INT_MAX, std::nullopt},
        {"1 ", INT_MIN, INT_MAX, std::nullopt},
        {"7.0", INT_MIN, INT_MAX, std::nullopt},
        {"1e3", INT_MIN, INT_MAX, std::nullopt},
        {"0x10", INT_MIN, INT_MAX, std::nullopt},
        {"12abc", INT_MIN, INT_MAX, std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger(c.text, c.lo, c.hi), c.expected);
    }
}

TEST(Numbers, FloatsRoundOnceAndMustBeFinite) {
    const FloatCase cases[] = {
        {"0.01", 0x3C23D70Au},
        {"0.0008", 0x3A51B717u},
        {"+200", 0x43480000u},
        {"-0", 0x80000000u},
        {".5", 0x3F000000u},
        {"5.", 0x40A00000u},
        {"-2e3", 0xC4FA0000u},
        // Just above the halfway point between 1 and the next float: rounding
        // through double would land on the halfway value and then tie to 1.
        {"1.0000000596046447753906251", 0x3F800001u},
        {"3.4028235e38", 0x7F7FFFFFu},       // the largest float
        {"1e-45", 0x00000001u},              // the smallest denormal
        {"1e-50", 0x00000000u},              // too small: the nearest float, zero
        {"-1e-50", 0x80000000u},
        {"3.4028236e38", std::nullopt},      // rounds to infinity
        {"1e39", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"", std::nullopt},
        {"1e", std::nullopt},
        {"1,5", std::nullopt},
        {"0x1p3", std::nullopt},
        {" 1", std::nullopt},
        {"1f", std::nullopt},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<float> v = parseFloat(c.text);
        // Ends the test on a mismatch, because the check below reads c.bits, which must hold a
        // value whenever v does.
        ASSERT_EQ(v.has_value(), c.bits.has_value());
        if (v) {
            // Compared as bits because -0 == 0 holds for floats, while the table tells 0x80000000
            // from 0x00000000.
            EXPECT_EQ(bitsOf(*v), *c.bits);
        }
    }
}

TEST(Numbers, DoublesKeepTheirPrecisionAndMustBeFinite) {
    EXPECT_EQ(parseDouble("0.1"), 0.1);
    // Floats near this value are 1/32 apart, so a reader that went through float would lose the
    // digits after the first few decimals.
    EXPECT_EQ(parseDouble("447392.4264583333"), 447392.4264583333);
    EXPECT_EQ(parseDouble("1e300"), 1e300);  // beyond float, fine for a double
    // Below the smallest normal double, about 2.2e-308, but not zero: a denormal result is a
    // value, not a range error.
    EXPECT_EQ(parseDouble("1e-320"), 1e-320);
    EXPECT_EQ(parseDouble("1e309"), std::nullopt);
    EXPECT_EQ(parseDouble("nan"), std::nullopt);
    EXPECT_EQ(parseDouble("-inf"), std::nullopt);
    EXPECT_EQ(parseDouble("2s"), std::nullopt);
}
