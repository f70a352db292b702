// A one-line progress bar on a terminal: frames done, frames per second and the
// time left, redrawn in place at most ten times a second and finished with a
// line break; or, for a pass over files (the point caches hashed at the end of
// a bake), bytes done of the pass's and the time left. The
// time left is rounded up, so that "0:00 left" is never shown while work
// remains, and a finished bar shows none. A disabled bar writes nothing at
// all; the caller enables it only when its stream is a terminal and the user
// did not ask for quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/bake/folder/ByteProgress.h"
#include "tools/bake/run/Terminal.h"

namespace pelagon::bake {

class ProgressBar final : public ByteProgress {
public:
    ProgressBar(std::FILE* stream, bool enabled) : out(stream), on(enabled) {}

    // Starts a bar for total steps, labelled ("baking").
    void start(const std::string& label, std::size_t total);
    // One more step done.
    void step();
    // Draws the final state and ends the line.
    void finish();

    // A bar of bytes ("writing ocean.pc2, ocean.mdd"): started, advanced (a
    // total passed grows to the bytes done), finished as above.
    void beginBytes(const std::string& label, std::uint64_t total) override;
    void advanceBytes(std::uint64_t bytes) override;
    void endBytes() override { finish(); }

    // The line for a state, without the carriage return: for tests.
    static std::string line(const std::string& label, std::size_t done, std::size_t total, double seconds);
    static std::string bytesLine(const std::string& label, std::uint64_t done, std::uint64_t total, double seconds);

private:
    void begin(const std::string& label, std::uint64_t total, bool inBytes);
    void draw(bool force);

    std::FILE* out;
    bool on;
    bool bytes = false;  // counts bytes, not frames
    std::string name;
    std::uint64_t count = 0, done = 0;
    std::uint64_t shown = std::uint64_t(-1);  // done when last drawn
    std::size_t drawnLength = 0;              // characters of the line last drawn
    std::chrono::steady_clock::time_point begun, drawn;
    bool active = false;
};

}  // namespace pelagon::bake
