// Everything a process needs to bake its share of the frames, made from the
// bake job and the ocean before the first frame is evaluated, and what it
// reports back for each frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "io/PresizedFile.h"
#include "tools/bake/BakeFrames.h"
#include "tools/bake/BakeOutputs.h"
#include "tools/bake/ObjTextureCoordinates.h"
#include "tools/cli/OceanSource.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/PointCacheWriter.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::bake {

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
    // The point caches, opened by the parent before the workers start.
    struct Cache {
        formats::PointCacheLayout layout;
        io::PresizedFile* file = nullptr;
    };
    std::vector<Cache> caches;

    std::string outputPath(const std::string& name) const { return outDir + "/" + name; }
};

struct OutputRecord {
    FrameOutput kind = FrameOutput::Mesh;
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> digest{};
};

struct FrameResult {
    std::int32_t index = 0;         // into job.selection.frames
    float largestDisplacement = 0;  // largest |component| of the displacement map
    bool hasResidual = false;       // the first frame of a loop measures the closing
    double residual = 0.0;          // largest |coordinate| difference, frame n vs frame 0
    std::vector<OutputRecord> outputs;
};

// The two passes over the frames: measuring the displacement's range (for the
// PNG scale) and baking.
enum class BakePass { Measure, Bake };

}  // namespace pelagon::bake
