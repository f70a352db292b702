// A bake as it is asked for: which ocean, which frames, which files in which
// folder, and how to run it. The command line fills one (pelagon bake's
// options); runBakeJob (BakeRunner.h) carries it out.
#pragma once

#include <optional>
#include <string>

#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/job/ObjTextureCoordinates.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/cli/OceanSource.h"
#include "tools/formats/ExrWriter.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::bake {

// Which frames: a range, or one loop period of the ocean (BakeFrames.h).
struct FrameRequest {
    bool loop = false;
    int first = 0, last = 0;  // the range, 0 <= first <= last
    double fps = 30.0;
};

// What the files hold and how they are encoded.
struct OutputRequest {
    std::string folder = "bake";
    FormatSet formats;
    UvMode uv = UvMode::Maps;  // the OBJ files' texture coordinates
    formats::ExrPixel exrPixel = formats::ExrPixel::Float;
    formats::ExrCompression exrCompression = formats::ExrCompression::Zip;
    // PNG displacement codes span -S ... S; none: S is the largest |component|
    // of the whole bake, measured in a first pass.
    std::optional<float> pngScale;
    surface::FoamSettings foam;
};

// How the bake runs; nothing here changes what it writes.
struct RunSettings {
    int workers = 0;       // worker processes; 0: one per CPU the process may run on
    bool progress = true;  // a progress bar on a terminal, else the summary line; a part's first line
    bool dryRun = false;   // print what the bake would take and write nothing
    bool spaceCheck = true;  // refuse to start when the disk estimate exceeds the free space
    // Write a folder whose file system keeps each machine's locks to itself
    // (ShareLocks.h), which is otherwise refused.
    bool unsharedLocks = false;
    // Which share of the bake (BakeParts.h): part K of M, the gather of the
    // parts, or the whole bake. resume: only what is missing, damaged or not
    // yet recorded, for a part or the whole bake.
    std::optional<PartOf> part;
    bool gather = false;
    bool resume = false;
    // The gather reads every file back and checks its digest, instead of
    // trusting a part's record of what it hashed and synced (--verify).
    bool verify = false;
    // Each part keeps its vertices in its own store, never in the point
    // caches in place (--point-stores).
    bool pointStores = false;
};

struct BakeJob {
    cli::OceanSource source;
    FrameRequest frames;
    OutputRequest output;
    RunSettings run;
    std::string version;  // the program's, for the files and the sidecar: "1.0.0"
};

}  // namespace pelagon::bake
