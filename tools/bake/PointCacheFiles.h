// The point caches of a bake: one presized file per cache output the formats
// choose (ocean.pc2, ocean.mdd), its header written before the workers start,
// a piece from every frame at its offset, and committed with its digest once
// every frame is in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/PresizedFile.h"
#include "tools/bake/BakeFrames.h"
#include "tools/bake/BakeOutputs.h"
#include "tools/bake/BakePlan.h"
#include "tools/bake/BakeSidecar.h"
#include "tools/formats/PointCacheWriter.h"

namespace pelagon::bake {

// The layout of a cache of the selected frames: PC2 from the first frame's
// number, one frame per sample; MDD with each frame's time in seconds.
formats::PointCacheLayout cacheLayout(formats::PointCacheFormat format, std::int32_t points,
                                      const FrameSelection& selection);

class PointCacheFiles {
public:
    // Opens every cache the plan's formats choose in the plan's folder, writes
    // its header and lists it in plan.caches for the frames to fill. False
    // with a one-line error.
    bool open(BakePlan& plan, std::int32_t points, std::string& error);
    // Digests each cache and renames it into place, appending its sidecar
    // entry to outputs. False with a one-line error.
    bool finish(std::vector<SidecarOutput>& outputs, std::string& error);

private:
    struct Cache {
        const OutputRow* row;
        std::unique_ptr<io::PresizedFile> file;
    };
    std::vector<Cache> caches;
};

}  // namespace pelagon::bake
