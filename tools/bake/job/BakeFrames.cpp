/*
 * Turns a frame request into the list of frame numbers and host ticks to bake. For a range,
 * parseFrameRange reads the two bounds and selectRange gives each frame its tick; for a loop,
 * selectLoop derives the frame count from the loop time instead. Both selectors empty the
 * selection first and may leave it partly filled on an error, so it is usable only when nothing is
 * returned.
 */
#include "tools/bake/job/BakeFrames.h"

#include <cmath>

#include "tools/cli/Numbers.h"
#include "tools/cli/OptionParser.h"
#include "tools/cli/TimeOptions.h"
#include "tools/formats/FloatText.h"

namespace pelagon::bake {

std::optional<std::string> parseFrameRange(std::string_view text, int& first, int& last) {
    const std::string expected = "expected frames A-B (whole numbers, 0 <= A <= B <= " +
                                 std::to_string(kMaxFrameNumber) + ") or one frame A, got " + cli::quote(text);
    std::size_t dash = text.find('-');
    std::string_view a = text.substr(0, dash);
    // Without a dash b is a itself, so "12" reads as 12-12. "-5" leaves a empty and "5-" leaves b
    // empty, and both are refused below.
    std::string_view b = dash == std::string_view::npos ? a : text.substr(dash + 1);
    // The numbers are unsigned: no sign of their own, no second dash.
    if (a.empty() || b.empty() || a[0] == '+' || b[0] == '+') return expected;
    std::optional<long long> from = cli::parseInteger(a, 0, kMaxFrameNumber);
    std::optional<long long> to = cli::parseInteger(b, 0, kMaxFrameNumber);
    if (!from || !to) return expected;
    if (*from > *to) return "the first frame comes after the last in " + cli::quote(text);
    // Written only after every check, so an error leaves the caller's first and last as they were.
    first = int(*from);
    last = int(*to);
    return std::nullopt;
}

std::optional<std::string> selectRange(int first, int last, double fps, FrameSelection& selection) {
    selection = FrameSelection();
    for (int f = first; f <= last; ++f) {
        std::optional<TimeValue> tick = cli::ticksFromFrame(f, fps);
        if (!tick) return "frame " + std::to_string(f) + " at " + formats::formatShortest(float(fps)) +
                          " fps lies beyond the last host tick";
        selection.frames.push_back({f, *tick});
    }
    return std::nullopt;
}

std::optional<std::string> selectLoop(float loopTime, double fps, FrameSelection& selection) {
    selection = FrameSelection();
    if (loopTime == 0.0f) return std::string("the ocean does not loop (its loop time is 0)");
    // The sign of the loop time is dropped: -2 s at 30 fps is 60 frames, as 2 s is.
    const double period = std::fabs(double(loopTime));
    const double frames = period * fps;
    const double whole = std::round(frames);
    const std::string described = formats::formatShortest(loopTime) + " s at " + formats::formatShortest(float(fps)) + " fps";
    // Checked before any comparison: NaN passes every one of them.
    if (std::isnan(frames)) return "the loop time " + described + " is not a number of frames";
    if (std::isinf(frames)) return "the loop time " + described + " has too many frames";
    if (std::fabs(frames - whole) > kLoopTolerance)
        return "the loop time " + described + " is " + formats::formatShortest(float(frames)) +
               " frames, not a whole number, so the loop cannot close on a frame";
    // A tiny loop passes the tolerance above: 0.000001 s at 30 fps is 0.00003 frames, which rounds
    // to 0.
    if (whole < 1.0) return "the loop time " + described + " is shorter than one frame";
    // One more than the largest frame number, because frame n is not baked and the last file is
    // n-1. The bound also keeps the cast to int in range.
    if (whole > double(kMaxFrameNumber) + 1.0) return "the loop time " + described + " has too many frames";
    const int n = int(whole);
    for (int k = 0; k <= n; ++k) {
        std::optional<TimeValue> tick = cli::ticksFromFrame(k, fps);
        if (!tick) return "the loop time " + described + " lies beyond the last host tick";
        if (k < n) selection.frames.push_back({k, *tick});
        else selection.closingTick = *tick;
    }
    selection.loop = true;
    return std::nullopt;
}

}  // namespace pelagon::bake
