// SHA-256 of a byte stream, for the digests a bake records of its outputs;
// "sha256sum" computes the same hex text. The digest is a well-kept library's,
// which uses the processor's SHA instructions where it has them: OpenSSL's
// libcrypto, on Windows the system's CNG (bcrypt).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelagon::io {

class Sha256 {
public:
    // Throws std::bad_alloc when the library cannot make its state.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t n);
    // The digest of everything given; the object must not be updated after.
    std::array<std::uint8_t, 32> finish();
    // finish() as 64 lower-case hex digits.
    std::string finishHex();

private:
    struct State;  // the library's
    State* state;
};

std::string toHex(const std::uint8_t* bytes, std::size_t n);

}  // namespace pelagon::io
