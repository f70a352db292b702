// SHA-256 (FIPS 180-4) of a byte stream, for the digests a bake records of its
// outputs; "sha256sum" computes the same hex text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelagon::io {

class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t n);
    // The digest of everything given; the object must not be updated after.
    std::array<std::uint8_t, 32> finish();
    // finish() as 64 lower-case hex digits.
    std::string finishHex();

private:
    void block(const std::uint8_t* data);

    std::uint32_t state[8];
    std::uint8_t pending[64];
    std::size_t pendingBytes = 0;
    std::uint64_t totalBytes = 0;
};

std::string toHex(const std::uint8_t* bytes, std::size_t n);

}  // namespace pelagon::io
