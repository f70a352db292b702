// Carries out a bake job, stage by stage:
//   probe     the ocean as the workers will make it: its grid, its loop time and
//             its record for the sidecar
//   frames    the frames of the range or of one loop period
//   dry run   with RunSettings::dryRun, the report of what the bake would take
//             (and the warning of a bake that would not move), nothing written
//   folder    made when missing and locked (FolderLock.h); a writer that holds
//             it alone first removes what an earlier bake left (BakeFolder.h)
//   passes    in worker processes (WorkerPool.h): the PNG scale measured when
//             none was given, then every frame of the part baked and recorded
//             (PartRun.h): its files renamed into place without a sync each,
//             then synced a batch at a time before the journal lists them
//             (io/SyncedRecord.h)
//   gather    the point caches and bake.json from the parts' records
//             (BakeGather.h), and the records removed
// A whole bake is part 1 of 1 and its own gather. A part stops after its
// record; a gather does only the last stage; a resume first keeps whatever of
// the folder checks out. Each of these run modes, and the dry run, is a file
// of its own (BakeModes.h).
//
// SIGINT, SIGTERM and SIGHUP while the folder is being written stop the
// workers (StopSignals.h); runBakeJob then settles the stop in one place, while
// the folder is still held: the run's temporaries removed, and its line
// ("stopped by SIGTERM; --resume finishes the bake").
#pragma once

#include <cstddef>
#include <string>

#include "tools/bake/run/BakeContext.h"
#include "tools/bake/job/BakeEnd.h"
#include "tools/bake/job/BakeJob.h"

namespace pelagon::bake {

BakeEnd runBakeJob(const BakeJob& job, const BakeStreams& streams);

// pelagon bake --verify DIR (VerifyMode.cpp): every file DIR/bake.json lists
// read back by `threads` threads (0: one per CPU) and checked against its size
// and SHA-256. Done with the summary line in report; Failed with one line that
// names the files that do not match and how ("missing", "100 bytes, not 120",
// "other bytes than recorded").
BakeEnd verifyFolder(const std::string& dir, int threads, std::string& report);

// The probe and the frames, as runBakeJob makes them, and nothing written:
// Done with the number of frames, or why the job cannot run.
BakeEnd checkBakeJob(const BakeJob& job, std::size_t& frames);

// "bake: 240 frames, 723 files, 1834567890 bytes, 61.2 s, 3.9 frames/s",
// labelled "bake" or "bake part K/M".
std::string summaryLine(const std::string& label, const BakeTally& tally, double seconds);
// "bake gather: 4 parts, 240 frames, 723 files, 1834567890 bytes, 3.1 s": the
// folder a gather made.
std::string gatherLine(int parts, const BakeTally& tally, double seconds);

}  // namespace pelagon::bake
