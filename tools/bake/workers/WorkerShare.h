// What a process bakes of a pass: one worker's share of W workers, the tasks it
// takes from a counter the workers share, each reported as it is done; or every
// task, in order, in the bake's own process (one worker, on Windows). Both make
// one FrameBaker, so one ocean object and one generator, in the process that
// runs them.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/bake/job/BakePlan.h"
#include "tools/bake/workers/WorkerMessages.h"

namespace pelagon::bake {

// Sends one message's payload to the bake; false when the bake no longer
// listens, which stops the worker after the frame it made.
using ReportSender = std::function<bool(const std::string& payload)>;
// Whether the bake asked its workers to stop after the frame in hand.
using StopAsked = std::function<bool()>;

// The index of the next task a worker bakes; the task count or more once none
// is left. Called again only after the task it gave is done.
using TaskTaker = std::function<std::size_t()>;

// Runs of untaken tasks from a counter every worker sees (memory the processes
// share), each run 1 / (4 * workers) of what is left, at least one task: a
// worker that runs slower, or shares its CPU, takes fewer frames, and all finish
// within about a frame of each other; within a run each frame follows the last,
// so a frame's motion is measured against the frame just made, not one evaluated
// again.
using SharedTaskCounter = std::atomic<std::size_t>;
static_assert(SharedTaskCounter::is_always_lock_free, "the counter lives in memory shared between processes");
TaskTaker sharedTaker(SharedTaskCounter& counter, std::size_t tasks, int workers);

// A worker process's share: its result or error messages through send (memory
// the allocator refuses: "the grid (N x N) does not fit in memory"). The
// process's exit code: 0 when every task of the share was reported, or the
// bake asked it to stop.
// workers: how many processes the pass runs, which sizes this one's threads.
int bakeShare(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int workers,
              const TaskTaker& take, const ReportSender& send, const StopAsked& stopAsked);

// Every task in this process, calling onResult as each is done. False with
// the first error.
bool bakeInProcess(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks,
                   const ResultHandler& onResult, std::string& error);

}  // namespace pelagon::bake
