// Everything a process needs to bake its share of the frames, made from the
// bake job and the ocean before the first frame is evaluated, and what it
// reports back for each frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/FileNames.h"
#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/job/BakeMotion.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/job/ObjTextureCoordinates.h"
#include "tools/bake/job/PointStore.h"
#include "tools/cli/OceanSource.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/PointCacheWriter.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::bake {

class FolderLock;

// A worker that is not a fork of the bake (Windows) gets its plan as a message:
// a field added here reaches it only through WorkerMessages.cpp.
struct BakePlan {
    cli::OceanSource source;
    std::string meshComment;  // an OBJ's comment up to " --ticks T": "pelagon mesh <options>"
    FrameSelection selection;
    FormatSet formats;
    UvMode uv = UvMode::Maps;
    int gridCells = 0;  // N
    std::string outDir;
    int digits = 4;
    surface::FoamSettings foam;
    formats::ExrPixel exrPixel = formats::ExrPixel::Float;
    formats::ExrCompression exrCompression = formats::ExrCompression::Zip;
    float displacementScale = 1.0f;  // PNG displacement: codes span -S ... S
    std::string software;            // "pelagon 1.0.0"
    double fps = 30.0;               // the frames' rate (an EXR's framesPerSecond)
    // The vertices of the frames for the point caches, kept until they are
    // written (PointStore.h): frame storeFirstIndex + k of the selection in
    // slot k. Null when the formats have no point cache.
    PointStore* store = nullptr;
    std::size_t storeFirstIndex = 0;
    // Written in place (DIR/parts/ocean.pc2, ocean.mdd: PointCacheInPlace.h),
    // store is the first cache the formats choose and frame k goes into slot k;
    // with both caches, mddStore is the MDD one. Null otherwise.
    PointStore* mddStore = nullptr;
    // The folder's lock this bake holds, asked before each file is committed
    // (FolderLock::stillHeld). Null in a worker that is not a fork (Windows:
    // there the lock file cannot be removed while it is held).
    const FolderLock* lock = nullptr;

    std::string outputPath(const std::string& name) const { return io::JoinPath(outDir, name); }
};

// One frame of a pass: which files it writes (a bit per FrameOutput) and what
// else it measures. A resume rebakes only the files that fail their check.
struct FrameTask {
    std::size_t index = 0;    // into plan.selection.frames
    std::uint32_t kinds = 0;  // 1 << FrameOutput
    bool points = false;      // its vertices into the point store
    bool motion = false;      // its step, change and height (BakeMotion.h)
    bool residual = false;    // the last frame of a loop: how the closing frame differs from the first

    bool writes(FrameOutput kind) const { return (kinds >> static_cast<int>(kind)) & 1u; }
};

struct OutputRecord {
    FrameOutput kind = FrameOutput::Mesh;
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> digest{};
    // Its modification time as the file system gave it once the file was in
    // place (nanoseconds since 1970, UTC), when it gives one: a gather that
    // finds the same size and time trusts the digest.
    std::optional<std::int64_t> modified;
};

struct FrameResult {
    std::int32_t index = 0;         // into job.selection.frames
    float largestDisplacement = 0;  // largest |component| of the displacement map
    bool hasResidual = false;       // the last frame of a loop measures the closing
    double residual = 0.0;          // largest |coordinate| difference, frame n vs frame 0
    std::vector<OutputRecord> outputs;
    bool hasPoints = false;         // its vertices went into the point store
    std::array<std::uint8_t, 32> points{};  // their SHA-256
    bool hasMotion = false;
    FrameMotion motion;
};

// The two passes over the frames: measuring the displacement's range (for the
// PNG scale) and baking.
enum class BakePass { Measure, Bake };

}  // namespace pelagon::bake
