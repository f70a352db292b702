// What the two bindings of Sha256 (Sha256Digest.cpp, win/Sha256Digest.cpp)
// share: the digest as text.
#include "io/Sha256.h"

namespace pelagon::io {

std::string Sha256::finishHex() {
    std::array<std::uint8_t, 32> digest = finish();
    return toHex(digest.data(), digest.size());
}

std::string toHex(const std::uint8_t* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(2 * n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace pelagon::io
