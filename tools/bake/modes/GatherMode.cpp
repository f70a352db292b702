// The gather (--gather): the folder held alone, every part's record checked
// against the bake and assembled into the point caches and bake.json
// (BakeGather.h). A folder gathered already is checked against its bake.json:
// sound, it is left as it is (an earlier gather may have stopped before the
// records went); a file that fails is named, for --resume to bake again.
#include <filesystem>

#include "io/MessageText.h"
#include "io/FileNames.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/run/BakeGather.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/bake/modes/BakeRunner.h"

namespace pelagon::bake {
namespace {

// "ocean.0003.obj", "ocean.0003.obj and ocean.pc2", "a, b, c and 4 more".
std::string someNames(const std::set<std::string>& names) {
    constexpr std::size_t kShown = 3;
    std::vector<std::string> shown(names.begin(), names.end());
    const std::size_t more = shown.size() > kShown ? shown.size() - kShown : 0;
    shown.resize(shown.size() - more);
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) text += (i + 1 == shown.size() && more == 0) ? " and " : ", ";
        text += io::quote(shown[i]);
    }
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return text;
}

BakeEnd checkGatheredFolder(BakeContext& ctx, const GatheredBake& gathered, const std::string& sidecar) {
    std::set<std::string> failing;
    if (BakeEnd end = checkGathered(ctx, gathered, failing); !end.done()) return end;
    if (!failing.empty())
        return failed(io::quote(sidecar) + " is gathered, but " + someNames(failing) +
                      (failing.size() == 1 ? " does" : " do") + " not match it: --resume bakes " +
                      (failing.size() == 1 ? "it" : "them") + " again");
    removePartsFolder(ctx.partsDir());
    return {};
}

}  // namespace

BakeEnd runGather(BakeContext& ctx) {
    std::error_code missing;
    if (!std::filesystem::is_directory(io::FsPath(ctx.plan.outDir), missing))
        return failed("no parts to gather: there is no folder " + io::quote(ctx.plan.outDir));
    // Nothing to gather, and nothing of the folder's to lock.
    const std::string sidecar = ctx.plan.outputPath(kSidecarName);
    if (!std::filesystem::exists(io::FsPath(ctx.partsDir()), missing) && !std::filesystem::exists(io::FsPath(sidecar), missing))
        return failed("no parts to gather: there is no folder " + io::quote(ctx.partsDir()));
    if (BakeEnd end = holdFolder(ctx, FolderLock::Mode::Exclusive, false); !end.done()) return end;
    catchStops(ctx, std::nullopt, "--gather again finishes it");
    adoptRecordedScale(ctx);
    summarize(ctx);
    std::string error;
    GatheredBake gathered;
    const FileRead sidecarRead = readSidecar(sidecar, ctx.plan, gathered, error);
    if (sidecarRead == FileRead::Refused) return failed(error);
    if (sidecarRead == FileRead::Read) {
        if (std::optional<std::string> differs =
                identityDifference(sidecarIdentity(ctx.summary), gathered.identity, io::quote(sidecar)))
            return ended(BakeOutcome::Refused, *differs);
        return checkGatheredFolder(ctx, gathered, sidecar);
    }
    removeStaleTemporaries(ctx.plan.outDir);
    std::vector<PartOf> recorded;
    if (!listRecordedParts(ctx.partsDir(), recorded, error)) return failed(error);
    const std::optional<int> split = chosenSplit(recorded);
    if (!split) return failed("no parts to gather: " + io::quote(ctx.partsDir()) + " holds no records");
    if (BakeEnd end = compareRecords(ctx); !end.done()) return end;
    if (BakeEnd end = gatherParts(ctx, {*split, nullptr, true, ctx.job.run.verify}); !end.done()) return end;
    printSummary(ctx, gatherLine(*split, ctx.tally, secondsSince(ctx)));
    return {};
}

}  // namespace pelagon::bake
