// What every stage of a bake run shares once the ocean is probed and the frames
// chosen: the job, the plan the workers bake from, the sidecar's summary so far
// (its identity), the streams, a tally of what this run wrote for its summary
// line, and, once a run mode holds the folder, its lock, the stop signals and
// what a stop says. They last as long as the run, so that a stop is settled
// (BakeRunner.h) while the folder is still held.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "host/Scene.h"
#include "tools/bake/job/BakeJob.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/bake/job/BakePlan.h"
#include "tools/bake/records/BakeSidecar.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/job/StopSignals.h"

namespace pelagon::bake {

// Where a run writes: the dry run's report to out, the progress bar, the part's
// lines, warnings and the summary line to err. Warnings and errors begin with
// the prefix ("pelagon bake").
struct BakeStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::string prefix = "pelagon bake";
};

// What the bake takes from the ocean before any frame.
struct OceanProbe {
    float loopTime = 0.0f;
    float timeScale = 1.0f;
    host::SceneObject record;
    int gridCells = 0;
};

struct BakeTally {
    std::size_t frames = 0;  // frames baked (not those a resume found done)
    std::size_t files = 0;   // files written, the sidecar included
    std::uint64_t bytes = 0;
};

struct BakeContext {
    const BakeJob& job;
    BakeStreams streams;
    OceanProbe probe;
    BakePlan plan;
    BakeSummary summary;  // everything but the outputs, the residual and the motion
    int workers = 1;
    BakeTally tally;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    FolderLock lock;                      // taken by the run mode; the plan points to it
    std::optional<StopSignals> signals;   // caught from when the folder is held
    std::optional<PartOf> stopPart;       // a stop removes this part's temporaries, else all of them
    std::string stopHint;                 // how to go on after a stop ("--resume finishes the bake")

    BakeContext(const BakeJob& j, BakeStreams s) : job(j), streams(std::move(s)) {}

    std::string partsDir() const { return plan.outputPath(kPartsFolder); }
    std::int32_t points() const { return (probe.gridCells + 1) * (probe.gridCells + 1); }
    std::size_t frameCount() const { return plan.selection.frames.size(); }
    // "frames 12-23", or "frame 12" for one.
    std::string describeFrames(FrameSpan span) const;
    // Prints "PREFIX: warning: TEXT".
    void warn(const std::string& text) const;
    // Prints "PREFIX: TEXT".
    void note(const std::string& text) const;
    // Whether the part's lines and the summary line are wanted (not --quiet).
    bool talks() const { return job.run.progress; }
};

}  // namespace pelagon::bake
