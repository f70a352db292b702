// What a bake will take, for --dry-run: its files in groups, their disk space,
// and the memory of each worker process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The dry run's report: the ocean, its grid, the frames, the files with their
// sizes, the workers (memoryBound: fewer than asked, as many as fit in memory),
// their memory and the disk space.
void printDryRun(std::FILE* out, const BakeJob& job, const BakePlan& plan, int gridCells, int workers,
                 bool memoryBound);

}  // namespace pelagon::bake
