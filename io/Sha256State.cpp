// The resumable SHA-256 by libcrypto's SHA256_CTX, whose fields are public:
// the same block function (and SHA instructions) as its EVP digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "io/Sha256State.h"

#include <openssl/sha.h>

#include <cstring>

#include "io/Sha256.h"

namespace pelagon::io {

struct Sha256State::State {
    SHA256_CTX context;
};

Sha256State::Sha256State() : state(new State) { SHA256_Init(&state->context); }
Sha256State::~Sha256State() { delete state; }

bool Sha256State::available() { return true; }

void Sha256State::update(const void* data, std::size_t n) {
    if (n > 0) SHA256_Update(&state->context, data, n);
}

// Nh and Nl are the high and low halves of a 64-bit count of bits, hence the division by 8.
std::uint64_t Sha256State::bytes() const {
    return ((std::uint64_t(state->context.Nh) << 32) | state->context.Nl) / 8;
}

// h[0..7], Nl, Nh, num as 32-bit words, then the num bytes of the open block.
std::string Sha256State::save() const {
    const SHA256_CTX& c = state->context;
    std::uint8_t bytes[11 * 4 + SHA256_CBLOCK];
    std::uint32_t words[11];
    for (int i = 0; i < 8; ++i) words[i] = c.h[i];
    words[8] = c.Nl;
    words[9] = c.Nh;
    words[10] = c.num;
    for (int i = 0; i < 11; ++i) {
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = std::uint8_t(words[i] >> (24 - 8 * b));
    }
    std::memcpy(bytes + 44, c.data, c.num);
    return toHex(bytes, 44 + c.num);
}

// The text is checked and decoded into locals first; a false return leaves the running state as it
// was.
bool Sha256State::load(const std::string& text) {
    // 88 digits are the 44 bytes of the eleven words. The upper limit keeps the decoding below
    // inside bytes.
    if (text.size() % 2 != 0 || text.size() < 88 || text.size() > 88 + 2 * SHA256_CBLOCK) return false;
    std::uint8_t bytes[11 * 4 + SHA256_CBLOCK];
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        unsigned value = 0;
        for (int d = 0; d < 2; ++d) {
            const char ch = text[2 * i + std::size_t(d)];
            // Upper-case digits are refused, since toHex writes none.
            const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + unsigned(digit);
        }
        bytes[i] = std::uint8_t(value);
    }
    std::uint32_t words[11];
    for (int i = 0; i < 11; ++i)
        words[i] = std::uint32_t(bytes[4 * i]) << 24 | std::uint32_t(bytes[4 * i + 1]) << 16 |
                   std::uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    // After 100 bytes Nl is 800 and num 36, and the text has 160 digits: 80 - 44 = 36, and 800 / 8
    // % 64 = 36. Nh needs no part in this, as 2^32 bits is a whole number of blocks.
    const std::size_t open = text.size() / 2 - 44;
    // The open block's length is also what the count leaves of a block.
    if (words[10] != open || open >= SHA256_CBLOCK || (words[8] / 8) % SHA256_CBLOCK != open || words[8] % 8 != 0)
        return false;
    SHA256_CTX c;
    // Init also sets the digest length, which the text does not carry and SHA256_Final relies on.
    SHA256_Init(&c);
    for (int i = 0; i < 8; ++i) c.h[i] = words[i];
    c.Nl = words[8];
    c.Nh = words[9];
    c.num = words[10];
    std::memcpy(c.data, bytes + 44, open);
    state->context = c;
    return true;
}

// Final pads and changes the context in place, so save() and bytes() must come before this.
std::array<std::uint8_t, 32> Sha256State::finish() {
    std::array<std::uint8_t, 32> digest{};
    SHA256_Final(digest.data(), &state->context);
    return digest;
}

}  // namespace pelagon::io
