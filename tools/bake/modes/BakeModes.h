// The run modes of a bake, one file each, and the steps they share. runBakeJob
// (BakeRunner.h) probes the ocean, chooses the frames and the workers, fills
// the summary's identity and then hands the context to one mode:
//   WholeMode.cpp   a plain bake: part 1 of 1, then its own gather
//   PartMode.cpp    --part K/M: one part's frames and its record
//   GatherMode.cpp  --gather: the parts' records checked and assembled, or a
//                   gathered folder checked against its bake.json
//   ResumeMode.cpp  --resume of a whole bake: each part from its record, then
//                   the gather; a gathered folder checked, what fails rebaked,
//                   bake.json rewritten
//   DryRunMode.cpp  --dry-run: the report, nothing written
// A mode that holds the folder takes ctx.lock and ctx.signals and says in
// ctx.stopPart and ctx.stopHint what a stop removes and how to go on; a stage
// that does not end Done is returned as it is.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/bake/run/BakeContext.h"
#include "tools/bake/job/BakeEnd.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/bake/records/BakeRecord.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/run/PartRun.h"
#include "tools/bake/run/ProgressBar.h"
#include "tools/bake/records/RecordFiles.h"

namespace pelagon::bake {

BakeEnd runWhole(BakeContext& ctx);
BakeEnd runPart(BakeContext& ctx, PartOf part);
BakeEnd runGather(BakeContext& ctx);
BakeEnd runResume(BakeContext& ctx);
// memoryBound: fewer workers than asked for run, for want of memory.
BakeEnd runDryRun(BakeContext& ctx, bool memoryBound);

// ---- steps the modes share (BakeModes.cpp) ----

// The sidecar's summary as far as the options make it (its identity).
void summarize(BakeContext& ctx);

// Makes the folder when `make`, takes its lock into ctx.lock (the plan then
// points to it: asked before every file and record) and refuses a parts folder
// that is not one. Failed with the line when another bake holds the folder.
BakeEnd holdFolder(BakeContext& ctx, FolderLock::Mode mode, bool make);
// Catches the stop signals from now on, with what a stop removes (the part's
// temporaries, else all of them) and how to go on.
void catchStops(BakeContext& ctx, std::optional<PartOf> part, std::string hint);

// A bake that needs PNG codes and was given no --png-scale takes the one its
// folder's records hold (a resume, a gather): bake.json's, or a part's.
void adoptRecordedScale(BakeContext& ctx);

// The largest |component| of the displacement over every frame, for the PNG
// scale (1 for a flat sea), measured by the workers.
BakeEnd measureScale(BakeContext& ctx, ProgressBar& progress);

// A part's record as this run begins it: the bake's identity and PNG scale.
PartRecord freshRecord(const BakeContext& ctx, PartOf part);
// Every frame of the span a whole task of its own.
std::vector<FrameTask> allTasks(const BakeContext& ctx, FrameSpan span);

// A part's work from its record when it has one that reads (a resume keeps
// what checks out); else every frame (a damaged record and journal gone first:
// they say nothing). Failed when the record is not a file the bake wrote or a
// file it lists cannot be read.
BakeEnd planPartWork(const BakeContext& ctx, PartWork& work, bool resume);

// The first record in DIR/parts (of any split) whose bake differs from this one
// (Refused), or that is not a file the bake wrote (Failed).
BakeEnd compareRecords(const BakeContext& ctx);

// The split to gather (or resume): one whose parts are all recorded, else the
// one with the most records.
std::optional<int> chosenSplit(const std::vector<PartOf>& parts);

// A gathered folder's files against its bake.json: the names of those that
// fail (absent, or other bytes than listed); Failed when one cannot be read,
// Stopped by a signal.
BakeEnd checkGathered(const BakeContext& ctx, const GatheredBake& sidecar, std::set<std::string>& failing);

// The summary line of a run that wrote the folder (not with --quiet, nor on a
// terminal, where the progress bar showed it).
void printSummary(const BakeContext& ctx, const std::string& line);
double secondsSince(const BakeContext& ctx);

}  // namespace pelagon::bake
