#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/formats/FloatTexts.h"

using pelagon::formats::testing::library;
using pelagon::formats::testing::ours;

namespace {

float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string printed(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Ours, printf's and std::to_chars's text of the value are the same.
void expectSameText(float value, std::uint32_t bits) {
    const std::string text = ours(value);
    EXPECT_EQ(text, printed(value)) << std::hex << bits;
    EXPECT_EQ(text, library(value)) << std::hex << bits;
}

}  // namespace

// The values where a formatter goes wrong, with the text each must give.
TEST(FloatText, HardValues) {
    struct Case {
        std::uint32_t bits;
        const char* text;
    };
    const Case cases[] = {
        {0x00000000, "0"},
        {0x80000000, "-0"},
        // Not numbers, as the OBJ files have always had them.
        {0x7F800000, "inf"},
        {0xFF800000, "-inf"},
        {0x7FC00000, "nan"},
        {0xFFC00000, "-nan"},
        {0x7F800001, "nan"},  // signalling
        // Subnormals, the smallest normal float, the largest float.
        {0x00000001, "1.40129846e-45"},
        {0x80000001, "-1.40129846e-45"},
        {0x007FFFFF, "1.17549421e-38"},
        {0x00800000, "1.17549435e-38"},
        {0x80800000, "-1.17549435e-38"},
        {0x7F7FFFFF, "3.40282347e+38"},
        {0xFF7FFFFF, "-3.40282347e+38"},
        // Around 1e-36, where 5^k stops fitting beside the mantissa.
        {0x02081CEA, "9.99999991e-38"},
        {0x03AA2419, "9.9999896e-37"},
        {0x03AA2425, "1.00000004e-36"},
        // The switch between the two forms: exponent -5 and -4, 8 and 9.
        {0x3727C5AC, "9.99999975e-06"},
        {0x38D1B717, "9.99999975e-05"},
        {0x38D1B718, "0.000100000005"},
        {0x3A83126F, "0.00100000005"},
        {0x4CBEBC1F, "99999992"},
        {0x4CBEBC20, "100000000"},
        {0x4E6E6B27, "999999936"},
        {0x4E6E6B28, "1e+09"},
        {0x4CEB79A3, "123456792"},
        {0x501502F9, "1e+10"},
        // Nine nines and a rest above one half: one digit more.
        {0x19416D9A, "1e-23"},
        // Exactly halfway between two nine-digit texts: to the even one.
        {0x3F804000, "1.00195312"},  // 1.001953125
        {0x3F80C000, "1.00585938"},  // 1.005859375
        {0x41201000, "10.0039062"},  // 10.00390625
        {0x41203000, "10.0117188"},  // 10.01171875
        // All nine digits, and fewer.
        {0x3DCCCCCD, "0.100000001"},
        {0x3EAAAAAB, "0.333333343"},
        {0x40490FDB, "3.14159274"},
        {0x3C23D70A, "0.00999999978"},
        {0x4B800000, "16777216"},
        {0x4B800001, "16777218"},
        {0x4AFFFFFF, "8388607.5"},
        {0x44480000, "800"},
        {0xC447FFFF, "-799.999939"},
        {0x41A37D88, "20.4362946"},
    };
    for (const Case& c : cases) {
        const float value = floatOf(c.bits);
        EXPECT_EQ(ours(value), c.text) << std::hex << c.bits;
        EXPECT_EQ(library(value), c.text) << std::hex << c.bits;
        if (!std::isnan(value)) {
            EXPECT_EQ(printed(value), c.text) << std::hex << c.bits;
        }
    }
}

// The floats next to every power of ten, where the decimal exponent changes,
// and bit patterns spread over every binade of both signs.
TEST(FloatText, SameTextAsPrintfAcrossTheRange) {
    for (int power = -45; power <= 38; ++power) {
        const float near = std::strtof(("1e" + std::to_string(power)).c_str(), nullptr);
        for (float value : {std::nextafter(near, 0.0f), near, std::nextafter(near, HUGE_VALF)}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            expectSameText(value, bits);
            expectSameText(-value, bits | 0x80000000u);
        }
    }
    // 65521 is prime: the patterns fall on every fraction and exponent. Every
    // pattern is FloatTextEveryFloat's (label long).
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65521) {
        const float value = floatOf(std::uint32_t(bits));
        if (!std::isnan(value)) expectSameText(value, std::uint32_t(bits));
    }
}
