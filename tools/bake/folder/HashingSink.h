// A sink that passes bytes on to another and keeps their SHA-256 and count, so
// an output's digest is taken from exactly the bytes written. A large write is
// hashed and passed on in pieces that fit in a core's cache, so the bytes the
// hash has just read are still there when the next sink copies them.
#pragma once

#include <cstdint>

#include "io/ByteSink.h"
#include "io/Sha256.h"

namespace pelagon::bake {

class HashingSink final : public io::ByteSink {
public:
    explicit HashingSink(io::ByteSink& next) : target(next) {}
    bool write(const char* data, std::size_t n) override {
        while (n > 0) {
            const std::size_t piece = n < kPiece ? n : kPiece;
            sha.update(data, piece);
            if (!target.write(data, piece)) return false;
            count += piece;
            data += piece;
            n -= piece;
        }
        return true;
    }
    std::array<std::uint8_t, 32> digest() { return sha.finish(); }
    std::uint64_t bytes() const { return count; }

private:
    static constexpr std::size_t kPiece = std::size_t(128) << 10;

    io::ByteSink& target;
    io::Sha256 sha;
    std::uint64_t count = 0;
};

}  // namespace pelagon::bake
