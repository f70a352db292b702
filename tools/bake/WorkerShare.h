// What a process bakes of a pass: one worker's share, frames w, w + W, w + 2W, ...
// of W workers, each reported as it is done; or every frame, in order, in the
// bake's own process (one worker). Both make one FrameBaker, so one ocean
// object and one generator, in the process that runs them.
#pragma once

#include <functional>
#include <string>

#include "tools/bake/BakePlan.h"
#include "tools/bake/WorkerMessages.h"

namespace pelagon::bake {

// Sends one message's payload to the bake; false when the bake no longer
// listens, which stops the worker after the frame it made.
using ReportSender = std::function<bool(const std::string& payload)>;

// A worker process's share: its result or error messages through send (memory
// the allocator refuses: "the grid (N x N) does not fit in memory"). The
// process's exit code: 0 when every frame of the share was reported.
int bakeShare(const BakePlan& plan, BakePass pass, int worker, int workers, const ReportSender& send);

// Every frame in this process, calling onResult as each is done. False with
// the first error.
bool bakeInProcess(const BakePlan& plan, BakePass pass, const ResultHandler& onResult, std::string& error);

}  // namespace pelagon::bake
