// What a bake will take, for --dry-run: its files in groups, their disk space,
// and the memory of each worker process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "io/FreeSpace.h"
#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/job/BakeJob.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/job/BakePlan.h"
#include "tools/bake/job/ObjTextureCoordinates.h"
#include "tools/formats/ExrWriter.h"

namespace pelagon::bake {

struct FileGroup {
    std::string first, last;  // names of the first and last file (the same for one file)
    std::size_t files = 0;
    std::uint64_t bytes = 0;  // all of them together
    bool exact = false;       // the size is known exactly, not estimated
};

struct BakeEstimate {
    std::vector<FileGroup> groups;
    std::uint64_t disk = 0;
    std::uint64_t workerMemory = 0;  // one worker process
};

BakeEstimate estimateBake(int gridCells, const FrameSelection& selection, const FormatSet& formats, UvMode uv,
                          formats::ExrPixel pixel, int digits);

// The disk a bake (or a part of one) will take against the free space of the
// file system of its folder (or of the folder it will be made in). The files of
// an earlier bake there, of the program's own names, count as room: a whole bake
// removes them and a resume keeps only those that check out. A part counts its
// frames' share of the estimate and none of the files already there.
struct DiskRoom {
    std::uint64_t needed = 0;
    std::optional<io::FreeSpace> free;  // nothing when the system cannot tell
    std::uint64_t replaced = 0;         // the earlier bake's files
    bool fits() const { return !free || needed <= free->bytes + replaced; }
};
DiskRoom diskRoomFor(const BakeJob& job, const BakePlan& plan);
// "512.3 MB free on the file system of "bake"" (and what the earlier bake's
// files hold), for the dry run and the refusal.
std::string describeRoom(const DiskRoom& room);
// The refusal of a bake that does not fit, one line with both figures.
std::string diskRefusal(const DiskRoom& room);

// The dry run's report: the ocean, its grid, the frames, the files with their
// sizes, the workers (memoryBound: fewer than asked, as many as fit in memory),
// their memory and the disk space beside the free space of the folder's file
// system.
void printDryRun(std::FILE* out, const BakeJob& job, const BakePlan& plan, int gridCells, int workers,
                 bool memoryBound);

}  // namespace pelagon::bake
