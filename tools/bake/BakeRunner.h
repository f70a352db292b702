// Carries out a bake job, stage by stage:
//   probe     the ocean as the workers will make it: its grid, its loop time and
//             its record for the sidecar
//   frames    the frames of the range or of one loop period
//   dry run   with RunSettings::dryRun, the report of what the bake would take,
//             and nothing written
//   folder    made when missing; an earlier sidecar removed first, so that a
//             folder with a bake.json always holds a complete bake
//   caches    the point caches presized, with their headers
//   passes    in worker processes (WorkerPool.h): the PNG scale measured when
//             none was given, then every frame baked
//   sidecar   bake.json, written last, once every file it lists is synced to
//             the disk (io/SyncedRecord.h)
#pragma once

#include <cstdio>
#include <string>

#include "tools/bake/BakeJob.h"

namespace pelagon::bake {

enum class BakeOutcome {
    Done,           // baked, or the dry run's report printed
    FramesRefused,  // the frames cannot be baked (a loop that does not close on a frame, a tick out of range)
    Failed,         // the ocean could not be made or a file not written
};

// The dry run's report goes to out, the progress bar to err. Anything but Done
// comes with a one-line error.
BakeOutcome runBakeJob(const BakeJob& job, std::FILE* out, std::FILE* err, std::string& error);

}  // namespace pelagon::bake
