// Fixed-order encoding of 32-bit words, for the binary cache formats. The bytes
// are put one by one, so the result does not depend on the machine's own order.
#pragma once

#include <cstdint>
#include "wave/FloatBits.h"

namespace pelagon::formats {


inline void putLittle32(char* out, std::uint32_t word) {
    out[0] = static_cast<char>(word & 0xFFu);
    out[1] = static_cast<char>((word >> 8) & 0xFFu);
    out[2] = static_cast<char>((word >> 16) & 0xFFu);
    out[3] = static_cast<char>((word >> 24) & 0xFFu);
}

inline void putBig32(char* out, std::uint32_t word) {
    out[0] = static_cast<char>((word >> 24) & 0xFFu);
    out[1] = static_cast<char>((word >> 16) & 0xFFu);
    out[2] = static_cast<char>((word >> 8) & 0xFFu);
    out[3] = static_cast<char>(word & 0xFFu);
}

}  // namespace pelagon::formats
