// How a bake ends, and every stage of it on the way: the worker pool's pass,
// a part's frames, the gather, a check of the folder, a run mode. One type from
// the bottom to the command: a stage that does not end Done hands its end up
// unchanged, runBakeJob gives a stop by a signal its line (BakeRunner.h), and
// the bake command turns the outcome into the exit code.
#pragma once

#include <string>
#include <vector>
#include <utility>

namespace pelagon::bake {

enum class BakeOutcome {
    Done,           // baked, or the dry run's report printed
    FramesRefused,  // the frames cannot be baked (a loop that does not close on a frame, a tick out of range)
    Refused,        // the folder holds another bake, or a gathered one a part cannot add to
    Failed,         // the ocean could not be made, a file not written, parts missing or damaged
    Stopped,        // by a signal
};

struct BakeEnd {
    BakeOutcome outcome = BakeOutcome::Done;
    std::string error;  // one line, for anything but Done (a stop's is given by runBakeJob)
    int signal = 0;     // Stopped: its number
    std::vector<int> parts;  // Failed by a gather: the parts K (of its M) missing or damaged, in order

    bool done() const { return outcome == BakeOutcome::Done; }
};

inline BakeEnd ended(BakeOutcome outcome, std::string error) { return {outcome, std::move(error), 0, {}}; }
inline BakeEnd failed(std::string error) { return ended(BakeOutcome::Failed, std::move(error)); }

}  // namespace pelagon::bake
