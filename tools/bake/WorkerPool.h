// Runs a pass over a bake's frames in worker processes.
//
// Each worker is a process of its own with its own session, ocean object and
// process-wide generator: the object reseeds the generator when it builds its
// spectrum, so two objects must never share one process's generator from two
// threads. Worker w of W takes frames w, w + W, w + 2W, ... in that order, so
// which process makes a frame depends only on W, and what it makes depends on
// nothing but the frame: the files are the same for every W. Results come back
// to the bake through one pipe per worker (WorkerMessages.h).
//
// On POSIX systems the workers are forks of the bake (WorkerPool.cpp). Windows
// has no fork: the program starts itself again with kWorkerFlag, hands each
// worker its assignment and the point caches' handles on a pipe, and reads its
// reports on another (win/WorkerPool.cpp); a worker ends as soon as its bake
// has ended.
//
// With one worker the frames are baked in this process, in order.
#pragma once

#include <string>

#include "tools/bake/BakePlan.h"
#include "tools/bake/WorkerMessages.h"

namespace pelagon::bake {

// Bakes every frame of the plan in at most `workers` processes, calling onResult
// in this process as each frame completes. False with the first error; the
// other workers then stop after the frame they are making.
bool runPass(const BakePlan& plan, BakePass pass, int workers, const ResultHandler& onResult, std::string& error);

#if defined(_WIN32)
// The program's only argument when runPass starts it as a worker.
inline constexpr char kWorkerFlag[] = "--bake-worker";
// The worker's life: its assignment from standard input, its reports to
// standard output (anything else the process prints goes to standard error).
// The program's exit code.
int runWorkerProcess();
#endif

}  // namespace pelagon::bake
