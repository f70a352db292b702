// Bakes the frames of one part with its bookkeeping (BakeRecord.h): the part's
// point store open for the workers, its journal begun with the header and the
// frames already recorded, each frame appended once its files are committed and
// synced, and, when every frame of the part is in, its record written and the
// journal removed. A whole bake on one machine is part 1 of 1.
//
// A resume first checks what the record holds: the frames whose files and
// vertices check out are kept as they are (not rewritten), and only what
// fails, or was never recorded, becomes a task.
#pragma once

#include <string>
#include <vector>

#include "tools/bake/run/BakeContext.h"
#include "tools/bake/records/BakeRecord.h"
#include "tools/bake/run/ProgressBar.h"
#include "tools/bake/workers/WorkerPool.h"

namespace pelagon::bake {

struct PartWork {
    PartOf part;
    FrameSpan span;
    PartRecord record;  // in: what is already done; out: every frame of the part
    std::vector<FrameTask> tasks;
    bool resume = false;  // keep the store's slots of the frames already done
    bool journal = true;  // false: only the frames (a gathered folder is its own record)
    // The frames' vertices in the part's own store even where they could go
    // into the point caches in place (pointsInPlace).
    bool storesOnly = false;
};

// Whether the work's vertices go into the point caches in place: a bake on
// one machine (one part) unless its workers cannot, a part where the folder's
// file system takes writes from several machines into one file
// (InPlaceShare.h) and --point-stores is not given.
bool pointsInPlace(const BakeContext& ctx, const PartWork& work);

// A task that writes every file of frame `index` and measures everything the
// records need of it.
FrameTask fullTask(const BakeContext& ctx, std::size_t index);

// The tasks of the part from its record: the frames that check out stay in
// the record, the others are tasks for exactly what failed. False with the
// error when a file is there but cannot be read (FileChecks.h): nothing is
// made again for it.
bool planResume(const BakeContext& ctx, PartWork& work, std::string& error);

// Opens the store, runs the tasks and keeps the records: Done, or Failed with
// the error, or Stopped.
BakeEnd bakePart(BakeContext& ctx, PartWork& work, ProgressBar& progress);

// The kinds of files frame `index` of the plan writes (1 << FrameOutput).
std::uint32_t frameKinds(const BakePlan& plan, std::size_t index);

}  // namespace pelagon::bake
