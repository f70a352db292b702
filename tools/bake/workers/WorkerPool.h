// Runs a pass over a list of frame tasks in worker processes.
//
// Each worker is a process of its own with its own session, ocean object and
// process-wide generator: the object reseeds the generator when it builds its
// spectrum, so two objects must never share one process's generator from two
// threads. Each worker takes the next run of tasks nobody has taken, from a
// counter in memory they share (WorkerShare.h), so a worker slowed by the
// machine takes fewer frames and none is left with a long tail. Which process
// makes a frame changes nothing: what it makes depends on nothing but the
// frame, and the files are the same for every W. Results come back to the bake through one pipe per worker
// (WorkerMessages.h).
//
// On POSIX systems the workers are forks of the bake (WorkerPool.cpp), even for
// one worker, so that the bake stays free to follow them and the signals that
// stop it: when a worker fails or dies, or the handler refuses a result, the
// others stop after the frames they are making, and those frames still reach the
// handler; a stop signal (StopSignals.h) ends the workers at once. Workers die
// with the bake (Linux). Windows has no fork: the program starts itself again
// with kWorkerFlag, hands each worker its assignment on a pipe, and reads its
// reports on another (win/WorkerPool.cpp); a worker ends as soon as its bake has
// ended, and with one worker the tasks are run in this process, in order.
#pragma once

#include <string>
#include <vector>

#include "tools/bake/job/BakeEnd.h"
#include "tools/bake/job/BakePlan.h"
#include "tools/bake/workers/WorkerMessages.h"

namespace pelagon::bake {

// Done once every task's result is handled; Failed with the first error;
// Stopped by a signal (StopSignals::received()), its line left to the caller.
BakeEnd runPass(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int workers,
                const ResultHandler& onResult);

#if defined(_WIN32)
// The program's only argument when runPass starts it as a worker.
inline constexpr char kWorkerFlag[] = "--bake-worker";
// The worker's life: its assignment from standard input, its reports to
// standard output (anything else the process prints goes to standard error).
// The program's exit code.
int runWorkerProcess();
#endif

}  // namespace pelagon::bake
