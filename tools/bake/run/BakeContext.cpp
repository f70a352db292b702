/*
 * Words the lines a run prints to its error stream; warn goes through note, which adds the prefix.
 */
#include "tools/bake/run/BakeContext.h"

#include "io/MessageText.h"

namespace pelagon::bake {

std::string BakeContext::describeFrames(FrameSpan span) const {
    // The span is half open and must not be empty: 0 to 12 reads entries 0 and 11.
    const int first = plan.selection.frames[span.begin].number;
    const int last = plan.selection.frames[span.end - 1].number;
    return first == last ? "frame " + std::to_string(first) : "frames " + std::to_string(first) + "-" + std::to_string(last);
}

void BakeContext::warn(const std::string& text) const { note("warning: " + text); }

void BakeContext::note(const std::string& text) const {
    const std::string line = streams.prefix + ": " + io::oneLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), streams.err);
}

}  // namespace pelagon::bake
