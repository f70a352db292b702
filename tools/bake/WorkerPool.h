// Runs a pass over a bake's frames in worker processes.
//
// Each worker is a process of its own (fork on POSIX systems) with its own
// session, ocean object and process-wide generator: the object reseeds the
// generator when it builds its spectrum, so two objects must never share one
// process's generator from two threads. Worker w of W takes frames w, w + W,
// w + 2W, ... in that order, so which process makes a frame depends only on W,
// and what it makes depends on nothing but the frame: the files are the same
// for every W. Results come back to the parent through one pipe per worker.
//
// With one worker, and on Windows, the frames are baked in this process, in
// order.
#pragma once

#include <functional>
#include <string>

#include "tools/bake/BakePlan.h"

namespace pelagon::bake {

using ResultHandler = std::function<void(const FrameResult&)>;

// Bakes every frame of the plan in at most `workers` processes, calling onResult
// in this process as each frame completes. False with the first error; the
// other workers then stop after the frame they are making.
bool runPass(const BakePlan& plan, BakePass pass, int workers, const ResultHandler& onResult, std::string& error);

// Whether this build can run worker processes.
bool workerProcessesAvailable();

}  // namespace pelagon::bake
