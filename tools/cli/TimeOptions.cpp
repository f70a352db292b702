/*
 * Turns the four time options into one tick count in two stages. The handlers declared by
 * addTimeOptions() check and store the values; after parsing, resolveTicks() checks that --fps has
 * its --frame and converts seconds or frames to ticks. Both conversions go through nearestTick(),
 * which refuses results outside the int range.
 */
#include "tools/cli/TimeOptions.h"

#include <climits>
#include <cmath>

#include "tools/cli/Numbers.h"

namespace pelagon::cli {
namespace {

std::optional<TimeValue> nearestTick(double ticks) {
    double rounded = std::round(ticks);  // halves away from zero, as llround
    // The negated test also refuses NaN, which fails both comparisons; casting such a value would
    // be undefined. Rounding comes first: 2147483647.4 becomes 2147483647 and passes, 2147483647.5
    // becomes 2147483648 and does not.
    if (!(rounded >= double(INT_MIN) && rounded <= double(INT_MAX))) return std::nullopt;
    return static_cast<TimeValue>(rounded);
}

const char* const kTickRange = "the tick range -2147483648 to 2147483647";

}  // namespace

std::optional<TimeValue> ticksFromSeconds(double seconds) {
    return nearestTick(seconds * double(TIME_TICKSPERSEC));
}

std::optional<TimeValue> ticksFromFrame(double frame, double fps) {
    // At 30 fps, frame 15 gives half of TIME_TICKSPERSEC. A zero fps yields infinity or NaN, which
    // nearestTick() refuses.
    return nearestTick(frame * double(TIME_TICKSPERSEC) / fps);
}

void addTimeOptions(OptionParser& options, TimeOptions& time) {
    // Each of the three refuses to follow another; the message names both.
    auto conflict = [&time]() -> std::optional<std::string> {
        // Reads what earlier handlers stored, so the conflict is found in whichever order the
        // options come. The parser itself refuses a repeated option before its handler runs.
        const char* other = time.ticks     ? "--ticks"
                            : time.seconds ? "--time"
                            : time.frame   ? "--frame"
                                           : nullptr;
        if (other == nullptr) return std::nullopt;
        return std::string("cannot be combined with ") + other +
               "; give at most one of --ticks, --time and --frame";
    };
    // The handlers outlive this function, so each holds a copy of conflict; time is held by
    // reference and must outlive the parse.
    options.value("--ticks", [&time, conflict](std::string_view text) -> std::optional<std::string> {
        if (auto error = conflict()) return error;
        if (auto v = parseInteger(text, INT_MIN, INT_MAX)) {
            time.ticks = static_cast<TimeValue>(*v);
            return std::nullopt;
        }
        return std::string("expected an integer tick count from -2147483648 to 2147483647, got ") +
               quote(text);
    });
    options.value("--time", [&time, conflict](std::string_view text) -> std::optional<std::string> {
        if (auto error = conflict()) return error;
        if (auto v = parseDouble(text)) {
            time.seconds = *v;
            // Kept as typed, for resolveTicks() to quote if the value turns out to be out of
            // range.
            time.secondsText = std::string(text);
            return std::nullopt;
        }
        return "expected a finite number of seconds, got " + quote(text);
    });
    options.value("--frame", [&time, conflict](std::string_view text) -> std::optional<std::string> {
        if (auto error = conflict()) return error;
        if (auto v = parseDouble(text)) {
            time.frame = *v;
            time.frameText = std::string(text);
            return std::nullopt;
        }
        return "expected a finite frame number, got " + quote(text);
    });
    // The pairing with --frame is left to resolveTicks(), since --frame may still follow on the
    // command line.
    options.value("--fps", [&time](std::string_view text) -> std::optional<std::string> {
        std::optional<double> v = parseDouble(text);
        if (v && *v > 0.0) {
            time.fps = *v;
            time.fpsText = std::string(text);
            return std::nullopt;
        }
        return "expected a positive number of frames per second, got " + quote(text);
    });
}

// The messages name their option themselves, because they do not pass through the parser's
// prefixing. On an error ticks is left unchanged.
std::optional<std::string> resolveTicks(const TimeOptions& time, TimeValue& ticks) {
    if (time.fps && !time.frame) return std::string("--fps: applies only to --frame");
    if (time.ticks) {
        ticks = *time.ticks;
    } else if (time.seconds) {
        std::optional<TimeValue> t = ticksFromSeconds(*time.seconds);
        if (!t)
            return std::string("--time: expected seconds within ") + kTickRange + ", got " +
                   quote(time.secondsText);
        ticks = *t;
    } else if (time.frame) {
        double fps = time.fps.value_or(30.0);
        std::optional<TimeValue> t = ticksFromFrame(*time.frame, fps);
        if (!t)
            return std::string("--frame: expected a frame within ") + kTickRange + " at " +
                   (time.fps ? time.fpsText : std::string("30")) + " fps, got " +
                   quote(time.frameText);
        ticks = *t;
    } else {
        ticks = 0;
    }
    return std::nullopt;
}

}  // namespace pelagon::cli
