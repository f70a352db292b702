// A plain bake on one machine: the folder held alone and cleared of what an
// earlier bake left, the PNG scale measured when none was given, then part 1
// of 1 and its own gather, from the record held in memory.
#include "tools/bake/run/BakeGather.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/bake/run/Terminal.h"

namespace pelagon::bake {

BakeEnd runWhole(BakeContext& ctx) {
    if (BakeEnd end = holdFolder(ctx, FolderLock::Mode::Exclusive, true); !end.done()) return end;
    catchStops(ctx, std::nullopt, "--resume finishes the bake");
    removeStaleTemporaries(ctx.plan.outDir);
    std::string error;
    if (!clearEarlierBake(ctx.plan, outputNamesOf(ctx.plan), ctx.lock.foundLockFile(), error)) return failed(error);

    ProgressBar progress(ctx.streams.err, ctx.job.run.progress && isTerminal(ctx.streams.err));
    if (ctx.plan.formats.png && !ctx.job.output.pngScale) {
        if (BakeEnd end = measureScale(ctx, progress); !end.done()) return end;
    }
    summarize(ctx);
    PartWork work;
    work.part = {1, 1};
    work.span = {0, ctx.frameCount()};
    work.record = freshRecord(ctx, work.part);
    work.tasks = allTasks(ctx, work.span);
    if (BakeEnd end = bakePart(ctx, work, progress); !end.done()) return end;
    const std::vector<PartRecord> held{work.record};
    if (BakeEnd end = gatherParts(ctx, {1, &held, false}); !end.done()) return end;
    printSummary(ctx, summaryLine("bake", ctx.tally, secondsSince(ctx)));
    return {};
}

}  // namespace pelagon::bake
