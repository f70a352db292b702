// What a process bakes of a pass: one worker's share, tasks w, w + W, w + 2W, ...
// of W workers, each reported as it is done; or every task, in order, in the
// bake's own process (one worker, on Windows). Both make one FrameBaker, so one
// ocean object and one generator, in the process that runs them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/bake/BakePlan.h"
#include "tools/bake/WorkerMessages.h"

namespace pelagon::bake {

// Sends one message's payload to the bake; false when the bake no longer
// listens, which stops the worker after the frame it made.
using ReportSender = std::function<bool(const std::string& payload)>;
// Whether the bake asked its workers to stop after the frame in hand.
using StopAsked = std::function<bool()>;

// A worker process's share: its result or error messages through send (memory
// the allocator refuses: "the grid (N x N) does not fit in memory"). The
// process's exit code: 0 when every task of the share was reported, or the
// bake asked it to stop.
int bakeShare(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int worker, int workers,
              const ReportSender& send, const StopAsked& stopAsked);

// Every task in this process, calling onResult as each is done. False with
// the first error.
bool bakeInProcess(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks,
                   const ResultHandler& onResult, std::string& error);

}  // namespace pelagon::bake
