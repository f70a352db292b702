// A plain bake on one machine: the folder held alone and cleared of what an
// earlier bake left (one line says what it was when it was another bake), the
// PNG scale measured when none was given, then part 1 of 1 and its own gather,
// from the record held in memory.
#include <cstdio>

#include "io/MessageText.h"
#include "io/Sha256.h"
#include "tools/bake/run/BakeGather.h"
#include "tools/bake/records/BoundedFile.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/bake/run/Terminal.h"

namespace pelagon::bake {
namespace {

// The identity of the bake whose sidecar the folder holds, or nothing (none,
// or one that does not read).
std::optional<nlohmann::ordered_json> earlierIdentity(const BakeContext& ctx) {
    GatheredBake earlier;
    std::string text, why;
    const std::string path = ctx.plan.outputPath(kSidecarName);
    if (readBoundedFile(path, recordBound(ctx.frameCount()), text, why) != FileRead::Read ||
        parseSidecar(text, path, earlier, why) != FileRead::Read)
        return std::nullopt;
    return earlier.identity;
}

// "frames 0-11 at 30 fps, options 3fa2c81b09de": the frames, and the first
// twelve hex digits of the SHA-256 of everything else of the identity.
std::string describeIdentity(nlohmann::ordered_json identity) {
    std::string frames = "frames";
    const nlohmann::ordered_json f = identity.contains("frames") ? identity["frames"] : nlohmann::ordered_json();
    identity.erase("frames");
    if (f.is_object() && f.contains("first") && f["first"].is_number_integer() && f.contains("last") &&
        f["last"].is_number_integer() && f.contains("fps") && f["fps"].is_number()) {
        frames += " " + std::to_string(f["first"].get<long long>()) + "-" + std::to_string(f["last"].get<long long>());
        char fps[32];
        std::snprintf(fps, sizeof fps, "%g", f["fps"].get<double>());
        frames += std::string(" at ") + fps + " fps";
        if (f.contains("loop") && f["loop"] == true) frames += ", a loop";
    } else {
        frames += " unknown";
    }
    const std::string text = identity.dump();
    io::Sha256 digest;
    digest.update(text.data(), text.size());
    return frames + ", options " + digest.finishHex().substr(0, 12);
}

}  // namespace

BakeEnd runWhole(BakeContext& ctx) {
    if (BakeEnd end = holdFolder(ctx, FolderLock::Mode::Exclusive, true); !end.done()) return end;
    catchStops(ctx, std::nullopt, "--resume finishes the bake");
    removeStaleTemporaries(ctx.plan.outDir);
    const std::optional<nlohmann::ordered_json> earlier = earlierIdentity(ctx);
    std::string error;
    if (!clearEarlierBake(ctx.plan, outputNamesOf(ctx.plan), ctx.lock.foundLockFile(), error)) return failed(error);

    ProgressBar progress(ctx.streams.err, ctx.job.run.progress && isTerminal(ctx.streams.err));
    if (ctx.plan.formats.png && !ctx.job.output.pngScale) {
        if (BakeEnd end = measureScale(ctx, progress); !end.done()) return end;
    }
    summarize(ctx);
    if (earlier) {
        const nlohmann::ordered_json ours = sidecarIdentity(ctx.summary);
        if (*earlier != ours)
            ctx.note("replacing the earlier bake in " + io::quote(ctx.plan.outDir) + ": " +
                     describeIdentity(*earlier) + " (this bake: " + describeIdentity(ours) + ")");
    }
    PartWork work;
    work.part = {1, 1};
    work.span = {0, ctx.frameCount()};
    work.record = freshRecord(ctx, work.part);
    work.tasks = allTasks(ctx, work.span);
    if (BakeEnd end = bakePart(ctx, work, progress); !end.done()) return end;
    const std::vector<PartRecord> held{work.record};
    if (BakeEnd end = gatherParts(ctx, {1, &held, false, false, &progress}); !end.done()) return end;
    printSummary(ctx, summaryLine("bake", ctx.tally, secondsSince(ctx)));
    return {};
}

}  // namespace pelagon::bake
