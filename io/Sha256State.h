// SHA-256 whose running state can be written out and taken up again, so that
// several processes can hash one file's bytes in turn, each from where the one
// before stopped: the state after N bytes is the eight chaining words, the
// count and the bytes of the block not yet full. The digest is the same as
// Sha256's of the same bytes. Where the library keeps its state to itself
// (Windows' CNG), available() is false and nothing is hashed: the caller hashes
// the whole stream with Sha256 instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelagon::io {

class Sha256State {
public:
    Sha256State();
    ~Sha256State();
    Sha256State(const Sha256State&) = delete;
    Sha256State& operator=(const Sha256State&) = delete;

    static bool available();
    void update(const void* data, std::size_t n);
    // The state as text (lower-case hex), and back; false when the text is no
    // state this class wrote.
    std::string save() const;
    bool load(const std::string& text);
    std::uint64_t bytes() const;  // hashed so far
    std::array<std::uint8_t, 32> finish();

private:
    struct State;
    State* state;
};

}  // namespace pelagon::io
