/*
 * Splits a square root into a table lookup for the mantissa and integer arithmetic for the
 * exponent, joined by an OR, which works because table entries leave the exponent bits clear.
 */
#include "wave/FastSqrt.h"

#include <cmath>

#include "wave/FloatBits.h"

namespace pelagon {
namespace {

std::array<std::uint32_t, 65536> fillTable() {
    std::array<std::uint32_t, 65536> table{};
    for (std::uint32_t i = 0; i < 65536u; ++i) {
        const std::uint32_t exponent = (i & 0x8000u) ? 127u : 128u;
        const float m = floatOf((exponent << 23) | ((i & 0x7FFFu) << 8));
        table[i] = bitsOf(std::sqrt(m)) & 0x007FFFFFu;
    }
    return table;
}

}  // namespace

const std::array<std::uint32_t, 65536>& sqrtTable() {
    static const std::array<std::uint32_t, 65536> table = fillTable();
    return table;
}

float fastSqrt(float x) {
    const std::uint32_t b = bitsOf(x);
    if (b == 0) return 0.0f;
    const std::uint32_t index = (b >> 8) & 0xFFFFu;
    // For 4.0, 0x40800000 becomes 0x40000000, and index 0x8000 holds mantissa 0, giving 2.0. Below
    // 1 the subtraction wraps, and the mask drops the stray top bit.
    const std::uint32_t exponent = (((b - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
    return floatOf(sqrtTable()[index] | exponent);
}

}  // namespace pelagon
