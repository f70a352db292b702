// Fixed-order encoding of 32-bit fields, for the binary cache formats. The bytes
// are put one by one, so the result does not depend on the machine's own order;
// a float32 field is its value's bit pattern in that order.
#pragma once

#include <cstdint>
#include <cstring>

namespace pelagon::formats {

enum class ByteOrder { Little, Big };

inline void put32(char* out, std::uint32_t word, ByteOrder order) {
    if (order == ByteOrder::Little) {
        out[0] = static_cast<char>(word & 0xFFu);
        out[1] = static_cast<char>((word >> 8) & 0xFFu);
        out[2] = static_cast<char>((word >> 16) & 0xFFu);
        out[3] = static_cast<char>((word >> 24) & 0xFFu);
    } else {
        out[0] = static_cast<char>((word >> 24) & 0xFFu);
        out[1] = static_cast<char>((word >> 16) & 0xFFu);
        out[2] = static_cast<char>((word >> 8) & 0xFFu);
        out[3] = static_cast<char>(word & 0xFFu);
    }
}

inline void put32(char* out, float value, ByteOrder order) {
    std::uint32_t word = 0;
    static_assert(sizeof word == sizeof value, "a float32 field");
    std::memcpy(&word, &value, sizeof word);
    put32(out, word, order);
}

}  // namespace pelagon::formats
