// Which frames a bake makes and at which host ticks.
//
// A range "A-B" (or one frame "A"), 0 <= A <= B: frames A ... B, frame F at the
// tick nearest F * 4800 / fps. A loop: n = round(|loopTime| * fps) frames 0 ...
// n-1, frame k at the tick nearest k * 4800 / fps; frame n would be the first
// again, one period on, and is not baked (it is evaluated only to measure how
// well the sequence closes). The loop must fall on a frame: |loopTime| * fps
// within 1e-4 of a whole number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/SdkApi.h"

namespace pelagon::bake {

struct BakeFrame {
    int number = 0;      // the frame's number, as in file names
    TimeValue tick = 0;  // the host time it is evaluated at
};

struct FrameSelection {
    std::vector<BakeFrame> frames;
    bool loop = false;
    TimeValue closingTick = 0;  // loop: frame n, the first frame one period on
};

constexpr int kMaxFrameNumber = 9999999;
constexpr double kLoopTolerance = 1e-4;

// Reads "A-B" or "A". Nothing when it reads, else the error (without the option).
std::optional<std::string> parseFrameRange(std::string_view text, int& first, int& last);

// The frames of a range; an error when a tick falls outside the tick range.
std::optional<std::string> selectRange(int first, int last, double fps, FrameSelection& selection);

// The frames of one loop period; the error says why the loop cannot be baked.
std::optional<std::string> selectLoop(float loopTime, double fps, FrameSelection& selection);

}  // namespace pelagon::bake
