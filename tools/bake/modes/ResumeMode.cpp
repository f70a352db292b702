// A whole bake resumed (--resume without --part), the folder held alone. A
// folder with records: each part in turn from its record (what checks out is
// kept, the rest baked), then the gather of them all. A gathered folder: every
// file checked against bake.json; what fails is baked again (bake.json is the
// record: the rebaked files get its bytes back), and then bake.json is written
// again.
#include <algorithm>
#include <map>

#include "io/AtomicFile.h"
#include "io/FileNames.h"
#include "io/Sha256.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/run/BakeGather.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/bake/folder/PointCacheFiles.h"
#include "tools/bake/job/PointStore.h"
#include "tools/bake/run/Terminal.h"

namespace pelagon::bake {
namespace {

using json = nlohmann::ordered_json;

// The frames whose files fail, and every frame's vertices when a point cache
// fails (a cache is written again from all of them).
PartWork repairWork(const BakeContext& ctx, const std::set<std::string>& failing, std::uint32_t cacheKinds) {
    const BakePlan& plan = ctx.plan;
    PartWork work;
    work.part = {1, 1};
    work.span = {0, ctx.frameCount()};
    work.record = freshRecord(ctx, work.part);
    work.journal = false;
    work.storesOnly = true;  // the caches are written again from its store
    for (std::size_t i = 0; i < ctx.frameCount(); ++i) {
        FrameTask task;
        task.index = i;
        for (const OutputRow& row : kOutputs) {
            if ((frameKinds(plan, i) >> static_cast<int>(row.kind)) & 1u) {
                if (failing.count(frameOutputName(row.kind, plan.selection.frames[i].number, plan.digits)))
                    task.kinds |= 1u << static_cast<int>(row.kind);
            }
        }
        task.points = cacheKinds != 0;
        if (task.kinds != 0 || task.points) work.tasks.push_back(task);
    }
    return work;
}

BakeEnd repairGathered(BakeContext& ctx, GatheredBake sidecar, ProgressBar& progress) {
    const BakePlan& plan = ctx.plan;
    std::set<std::string> failing;
    if (BakeEnd end = checkGathered(ctx, sidecar, failing); !end.done()) return end;
    if (failing.empty()) {
        // Sound; records an interrupted gather left behind go.
        removePartsFolder(ctx.partsDir());
        return {};
    }

    std::uint32_t cacheKinds = 0;
    for (const OutputRow& row : kOutputs) {
        if (row.writer == OutputWriter::PointCache && row.chosen(plan.formats) && failing.count(row.name))
            cacheKinds |= 1u << static_cast<int>(row.kind);
    }
    PartWork work = repairWork(ctx, failing, cacheKinds);
    if (BakeEnd end = bakePart(ctx, work, progress); !end.done()) return end;

    json& doc = sidecar.document;
    json& outputs = doc["outputs"];
    std::map<std::string, std::size_t> listed;  // file name -> its entry in doc["outputs"]
    for (std::size_t i = 0; i < sidecar.outputs.size(); ++i) listed[sidecar.outputs[i].file] = i;
    auto update = [&](const std::string& name, std::uint64_t bytes, const std::string& digest) {
        auto entry = listed.find(name);
        if (entry == listed.end()) return;
        outputs[entry->second]["bytes"] = bytes;
        outputs[entry->second]["sha256"] = digest;
    };
    for (const FrameResult& r : work.record.frames) {
        for (const OutputRecord& o : r.outputs)
            update(frameOutputName(o.kind, plan.selection.frames[std::size_t(r.index)].number, plan.digits), o.bytes,
                   io::toHex(o.digest.data(), o.digest.size()));
    }
    std::string error;
    if (cacheKinds != 0) {
        PointStore store;
        if (!store.open(io::JoinPath(ctx.partsDir(), pointsName(work.part)), ctx.points(), true, error)) return failed(error);
        std::vector<PointSource> sources;
        for (const FrameResult& r : work.record.frames) sources.push_back({&store, std::size_t(r.index), r.points, 1});
        std::sort(sources.begin(), sources.end(),
                  [](const PointSource& a, const PointSource& b) { return a.slot < b.slot; });
        PointCacheFiles caches;
        std::vector<int> damaged;
        std::vector<SidecarOutput> written;
        if (!caches.build(plan, ctx.points(), sources, true, cacheKinds, false, 1, damaged, error) ||
            !lockStillHeld(plan.lock, error) || !caches.commit(written, error))
            return StopSignals::received() != 0 ? stoppedBySignal() : failed(error);
        for (const SidecarOutput& o : written) update(o.file, o.bytes, o.sha256);
        ctx.tally.files += written.size();
        ctx.tally.bytes += caches.bytes();
    }
    const std::string text = doc.dump(2) + "\n";
    if (!lockStillHeld(plan.lock, error) || !io::WriteFileAtomically(plan.outputPath(kSidecarName), text, error))
        return failed(error);
    ++ctx.tally.files;
    ctx.tally.bytes += text.size();
    removePartsFolder(ctx.partsDir());
    return {};
}

// Each part in turn, from its record, then the gather of them all.
BakeEnd resumeParts(BakeContext& ctx, ProgressBar& progress) {
    if (BakeEnd end = compareRecords(ctx); !end.done()) return end;
    std::vector<PartOf> recorded;
    std::string error;
    if (!listRecordedParts(ctx.partsDir(), recorded, error)) return failed(error);
    if (ctx.plan.formats.png && !ctx.job.output.pngScale && recorded.empty()) {
        // Nothing recorded, not even the scale: measured as by a bake.
        if (BakeEnd end = measureScale(ctx, progress); !end.done()) return end;
        summarize(ctx);
    }
    const int count = chosenSplit(recorded).value_or(1);
    std::vector<PartRecord> held;
    for (int k = 1; k <= count; ++k) {
        PartWork work;
        work.part = {k, count};
        work.span = framesOfPart(ctx.frameCount(), work.part);
        work.record = freshRecord(ctx, work.part);
        if (BakeEnd end = planPartWork(ctx, work, true); !end.done()) return end;
        if (BakeEnd end = bakePart(ctx, work, progress); !end.done()) return end;
        held.push_back(work.record);
    }
    return gatherParts(ctx, {count, &held, false, false, &progress});
}

}  // namespace

BakeEnd runResume(BakeContext& ctx) {
    if (BakeEnd end = holdFolder(ctx, FolderLock::Mode::Exclusive, true); !end.done()) return end;
    catchStops(ctx, std::nullopt, "--resume again goes on");
    removeStaleTemporaries(ctx.plan.outDir);
    adoptRecordedScale(ctx);
    summarize(ctx);
    ProgressBar progress(ctx.streams.err, ctx.job.run.progress && isTerminal(ctx.streams.err));

    std::string error;
    GatheredBake gathered;
    const std::string sidecar = ctx.plan.outputPath(kSidecarName);
    const FileRead sidecarRead = readSidecar(sidecar, ctx.plan, gathered, error);
    if (sidecarRead == FileRead::Refused) return failed(error);
    BakeEnd end;
    if (sidecarRead == FileRead::Read) {
        if (std::optional<std::string> differs =
                identityDifference(sidecarIdentity(ctx.summary), gathered.identity, io::quote(sidecar)))
            return ended(BakeOutcome::Refused, *differs);
        end = repairGathered(ctx, std::move(gathered), progress);
    } else {
        end = resumeParts(ctx, progress);
    }
    if (end.done()) printSummary(ctx, summaryLine("bake", ctx.tally, secondsSince(ctx)));
    return end;
}

}  // namespace pelagon::bake
