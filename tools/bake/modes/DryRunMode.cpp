// The dry run (--dry-run): the report of what the bake would take, and the
// warning of a bake that would not move, from up to 16 frames spread over it
// and measured in this process. Nothing is written.
#include <algorithm>

#include "tools/bake/modes/BakeEstimate.h"
#include "tools/bake/run/BakeGather.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/ocean/OceanSession.h"

namespace pelagon::bake {
namespace {

bool sampleMotion(const BakeContext& ctx, BakeMotion& motion, std::string& error) {
    cli::OceanSession session;
    SimpleObject* ocean = cli::makeOcean(session, ctx.job.source, error);
    if (!ocean) return false;
    const std::size_t frames = ctx.frameCount(), samples = std::min<std::size_t>(frames, 16);
    std::vector<Point3> first;
    for (std::size_t s = 0; s < samples; ++s) {
        const std::size_t i = samples == 1 ? 0 : s * (frames - 1) / (samples - 1);
        const Mesh* mesh = session.evaluate(ocean, ctx.plan.selection.frames[i].tick, error);
        if (!mesh) return false;
        const std::size_t n = std::size_t(mesh->numVerts);
        if (s == 0) first.assign(mesh->verts, mesh->verts + n);
        if (first.size() != n) break;
        FrameMotion m;
        m.change = largestDifference(first.data(), mesh->verts, n);
        m.height = largestHeight(mesh->verts, n);
        motion.add(m);
    }
    return true;
}

}  // namespace

BakeEnd runDryRun(BakeContext& ctx, bool memoryBound) {
    printDryRun(ctx.streams.out, ctx.job, ctx.plan, ctx.probe.gridCells, ctx.workers, memoryBound);
    BakeMotion motion;
    std::string error;
    if (!sampleMotion(ctx, motion, error)) return failed(error);
    warnIfStill(ctx, motion);
    return {};
}

}  // namespace pelagon::bake
