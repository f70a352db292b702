// A sink that passes bytes on to another and keeps their SHA-256 and count, so
// an output's digest is taken from exactly the bytes written.
#pragma once

#include <cstdint>

#include "io/ByteSink.h"
#include "io/Sha256.h"

namespace pelagon::bake {

class HashingSink final : public io::ByteSink {
public:
    explicit HashingSink(io::ByteSink& next) : target(next) {}
    bool write(const char* data, std::size_t n) override {
        if (!target.write(data, n)) return false;
        sha.update(data, n);
        count += n;
        return true;
    }
    std::array<std::uint8_t, 32> digest() { return sha.finish(); }
    std::uint64_t bytes() const { return count; }

private:
    io::ByteSink& target;
    io::Sha256 sha;
    std::uint64_t count = 0;
};

}  // namespace pelagon::bake
