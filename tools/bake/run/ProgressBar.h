// A one-line progress bar on a terminal: frames done, frames per second and the
// time left, redrawn in place at most ten times a second and finished with a
// line break. A disabled bar writes nothing at all; the caller enables it only
// when its stream is a terminal and the user did not ask for quiet.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "tools/bake/run/Terminal.h"

namespace pelagon::bake {

class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool enabled) : out(stream), on(enabled) {}

    // Starts a bar for total steps, labelled ("baking").
    void start(const std::string& label, std::size_t total);
    // One more step done.
    void step();
    // Draws the final state and ends the line.
    void finish();

    // The line for a state, without the carriage return: for tests.
    static std::string line(const std::string& label, std::size_t done, std::size_t total, double seconds);

private:
    void draw(bool force);

    std::FILE* out;
    bool on;
    std::string name;
    std::size_t count = 0, done = 0;
    std::size_t shown = std::size_t(-1);  // done when last drawn
    std::size_t drawnLength = 0;          // characters of the line last drawn
    std::chrono::steady_clock::time_point begun, drawn;
    bool active = false;
};

}  // namespace pelagon::bake
