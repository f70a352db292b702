// The point caches of a bake (ocean.pc2, ocean.mdd: the cache outputs the
// formats choose), written once every frame's vertices are in the point stores
// of the parts that baked them: the header, then frame after frame, each read
// from its slot (and checked against the digest the part recorded), in the
// cache's byte order. Each cache is written whole or not at all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/job/BakePlan.h"
#include "tools/bake/records/BakeSidecar.h"
#include "tools/bake/job/PointStore.h"
#include "tools/formats/PointCacheWriter.h"

namespace pelagon::bake {

// The layout of a cache of the selected frames: PC2 from the first frame's
// number, one frame per sample; MDD with each frame's time in seconds.
formats::PointCacheLayout cacheLayout(formats::PointCacheFormat format, std::int32_t points,
                                      const FrameSelection& selection);

// Where a frame's vertices are: a slot of a part's store, and the digest its
// record holds.
struct PointSource {
    const PointStore* store = nullptr;
    std::size_t slot = 0;
    std::array<std::uint8_t, 32> digest{};
    int part = 0;  // which part, to name it when the slot does not match
};

class PointCacheFiles {
public:
    // With check, reads every frame's slot (frames[i] for frame i of the
    // selection) and checks its digest, by `threads` threads; with write, then
    // writes the caches the formats choose whose bits are set in `kinds`
    // (1 << FrameOutput) to temporaries, from the slots. The parts whose slots
    // fail or cannot be read go into `damaged` (nothing is written then).
    // False with a one-line error when a cache cannot be written, or when a
    // stop signal came (StopSignals.h).
    bool build(const BakePlan& plan, std::int32_t points, const std::vector<PointSource>& frames, bool write,
               std::uint32_t kinds, bool check, int threads, std::vector<int>& damaged, std::string& error);
    // Renames the caches into place, appending their sidecar entries. False with
    // a one-line error.
    bool commit(std::vector<SidecarOutput>& outputs, std::string& error);
    // Files and bytes written.
    std::size_t files() const { return caches.size(); }
    std::uint64_t bytes() const;

private:
    struct Cache;
    std::vector<std::shared_ptr<Cache>> caches;
};

}  // namespace pelagon::bake
