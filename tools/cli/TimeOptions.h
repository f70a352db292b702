// The host time of an evaluation, as command-line options.
//
//   --ticks T   host ticks, a signed 32-bit value (4800 ticks a second)
//   --time S    seconds
//   --frame F   a frame at --fps frames a second (default 30)
//
// At most one of --ticks, --time and --frame; none means tick 0. Seconds and
// frames become the nearest tick, halves away from zero, computed in double:
// round(S * 4800) and round(F * 4800 / fps). A result outside the signed 32-bit
// tick range is an error, as is --fps without --frame.
#pragma once

#include <optional>
#include <string>

#include "sdk/SdkApi.h"
#include "tools/cli/OptionParser.h"

namespace pelagon::cli {

struct TimeOptions {
    std::optional<TimeValue> ticks;
    std::optional<double> seconds;
    std::optional<double> frame;
    std::optional<double> fps;
    // The texts as given, for messages.
    std::string secondsText, frameText, fpsText;
};

// Declares --ticks, --time, --frame and --fps, filling time.
void addTimeOptions(OptionParser& options, TimeOptions& time);

// The nearest tick to a time in seconds, or nothing outside the tick range.
std::optional<TimeValue> ticksFromSeconds(double seconds);
// The nearest tick to a frame at fps frames a second (fps > 0), or nothing
// outside the tick range.
std::optional<TimeValue> ticksFromFrame(double frame, double fps);

// The tick the options select. On error, nothing is written to ticks and the
// result is a message that begins with the option's name.
std::optional<std::string> resolveTicks(const TimeOptions& time, TimeValue& ticks);

}  // namespace pelagon::cli

// The usage lines of the time options, for a subcommand's usage text.
#define PELAGON_TIME_OPTIONS_USAGE                                                  \
    "time (at most one of --ticks, --time, --frame; default tick 0):\n"             \
    "  --ticks T              host time in ticks, 4800 a second (32-bit signed)\n"  \
    "  --time S               host time in seconds, rounded to the nearest tick\n" \
    "  --frame F              frame F at --fps, rounded to the nearest tick\n"      \
    "  --fps R                frames per second for --frame (default 30)\n"
