// One part of a bake (--part K/M): the folder held shared with the other parts
// and the part's own lock alone; refused in a gathered folder or beside records
// of another bake; then the part's frames, from its record on --resume, and its
// record (PartRun.h). The gather is another run's.
#include <filesystem>

#include "io/MessageText.h"
#include "io/FileNames.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/bake/run/Terminal.h"

namespace pelagon::bake {

BakeEnd runPart(BakeContext& ctx, PartOf part) {
    if (BakeEnd end = holdFolder(ctx, FolderLock::Mode::Shared, true); !end.done()) return end;
    std::string error;
    const nlohmann::ordered_json identity = sidecarIdentity(ctx.summary);
    GatheredBake gathered;
    const std::string sidecar = ctx.plan.outputPath(kSidecarName);
    const FileRead sidecarRead = readSidecar(sidecar, ctx.plan, gathered, error);
    if (sidecarRead == FileRead::Refused) return failed(error);
    if (sidecarRead == FileRead::Read) {
        if (std::optional<std::string> differs = identityDifference(identity, gathered.identity, io::quote(sidecar)))
            return ended(BakeOutcome::Refused, *differs + " (a part cannot change a gathered bake)");
        return ended(BakeOutcome::Refused, io::quote(ctx.plan.outDir) +
                                               " is a gathered bake (bake.json): a part cannot add to it; "
                                               "--resume checks it whole");
    }
    if (BakeEnd end = compareRecords(ctx); !end.done()) return end;
    std::error_code made;
    std::filesystem::create_directories(io::FsPath(ctx.partsDir()), made);
    if (made) return failed("cannot make the folder " + io::quote(ctx.partsDir()) + ": " + made.message());
    if (!ctx.lock.lockPart(io::JoinPath(ctx.partsDir(), partLockName(part)), ctx.plan.outDir, part.text(), error))
        return failed(error);
    catchStops(ctx, part, "--part " + part.text() + " --resume finishes the part");
    const FrameSpan span = framesOfPart(ctx.frameCount(), part);
    removePartTemporaries(ctx.plan, part, span);
    const std::string label = "bake part " + part.text();
    if (ctx.talks()) {
        const std::string line = label + ": " + ctx.describeFrames(span) + "\n";
        std::fwrite(line.data(), 1, line.size(), ctx.streams.err);
        std::fflush(ctx.streams.err);
    }

    PartWork work;
    work.part = part;
    work.span = span;
    work.record = freshRecord(ctx, part);
    if (BakeEnd end = planPartWork(ctx, work, ctx.job.run.resume); !end.done()) return end;
    ProgressBar progress(ctx.streams.err, ctx.job.run.progress && isTerminal(ctx.streams.err));
    if (BakeEnd end = bakePart(ctx, work, progress); !end.done()) return end;
    printSummary(ctx, summaryLine(label, ctx.tally, secondsSince(ctx)));
    return {};
}

}  // namespace pelagon::bake
