// A float's bit pattern and the float of a bit pattern, for exact comparisons
// (0 and -0 apart, NaNs by their bits) and for building floats bit by bit.
#pragma once

#include <cstdint>
#include <cstring>

namespace pelagon {

inline std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline float floatOf(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

}  // namespace pelagon
