#include "tools/bake/run/BakeGather.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "io/AtomicFile.h"
#include "io/MessageText.h"
#include "io/Sha256.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/run/PartRun.h"
#include "tools/bake/folder/PointCacheFiles.h"
#include "tools/bake/job/PointStore.h"
#include "tools/bake/records/RecordFiles.h"
#include "tools/bake/job/StopSignals.h"

namespace pelagon::bake {
namespace {

void addPart(std::vector<int>& parts, int k) {
    if (std::find(parts.begin(), parts.end(), k) == parts.end()) parts.push_back(k);
}

// Whether a record holds every frame of its span with everything the gather
// needs of it.
bool coversSpan(const BakeContext& ctx, const PartRecord& record, FrameSpan span) {
    if (!record.complete || record.frames.size() != span.size()) return false;
    for (const FrameResult& f : record.frames) {
        const std::size_t i = std::size_t(f.index);
        if (!span.contains(i) || !f.hasMotion) return false;
        std::uint32_t listed = 0;
        for (const OutputRecord& o : f.outputs) listed |= 1u << static_cast<int>(o.kind);
        if (listed != frameKinds(ctx.plan, i)) return false;
        if (ctx.plan.formats.caches() && !f.hasPoints) return false;
        if (ctx.plan.selection.loop && i + 1 == ctx.frameCount() && !f.hasResidual) return false;
    }
    return true;
}

}  // namespace

std::string describeMissing(const BakeContext& ctx, const std::vector<int>& parts, int count) {
    std::string list;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        if (n > 0) list += n + 1 == parts.size() ? " and " : ", ";
        const PartOf part{parts[n], count};
        list += part.text() + " (" + ctx.describeFrames(framesOfPart(ctx.frameCount(), part)) + ")";
    }
    return (parts.size() == 1 ? "part " + list + " is" : "parts " + list + " are") + " missing or damaged";
}

void warnIfStill(const BakeContext& ctx, const BakeMotion& motion) {
    if (std::optional<std::string> still = stillWarning(motion, ctx.frameCount(), ctx.job.frames.fps,
                                                        ctx.plan.selection.loop, ctx.probe.loopTime,
                                                        ctx.probe.timeScale))
        ctx.warn(*still);
}

BakeEnd gatherParts(BakeContext& ctx, const GatherInput& input) {
    std::string error;
    const BakePlan& plan = ctx.plan;
    const int count = input.count;
    const nlohmann::ordered_json identity = sidecarIdentity(ctx.summary);
    std::vector<PartRecord> records(static_cast<std::size_t>(count));
    std::vector<int> bad;
    for (int k = 1; k <= count; ++k) {
        const PartOf part{k, count};
        PartRecord& record = records[std::size_t(k - 1)];
        if (input.held) {
            record = (*input.held)[std::size_t(k - 1)];
        } else {
            std::string why;
            const FileRead read = readPartRecord(ctx.partsDir(), part, plan, record, why);
            if (read == FileRead::Refused) {
                error = why;
                return failed(error);
            }
            if (read != FileRead::Read) {
                addPart(bad, k);
                continue;
            }
            const std::string where = ctx.partsDir() + "/" + recordName(part);
            if (std::optional<std::string> differs = identityDifference(identity, record.identity, io::quote(where))) {
                error = *differs;
                return ended(BakeOutcome::Refused, error);
            }
        }
        if (!coversSpan(ctx, record, framesOfPart(ctx.frameCount(), part))) addPart(bad, k);
    }

    if (input.check) {
        std::vector<FileCheck> checks;
        std::vector<int> owners;
        for (int k = 1; k <= count; ++k) {
            if (std::find(bad.begin(), bad.end(), k) != bad.end()) continue;
            for (const FrameResult& f : records[std::size_t(k - 1)].frames) {
                const int number = plan.selection.frames[std::size_t(f.index)].number;
                for (const OutputRecord& o : f.outputs) {
                    checks.push_back(
                        {plan.outputPath(frameOutputName(o.kind, number, plan.digits)), o.bytes, o.digest, false});
                    owners.push_back(k);
                }
            }
        }
        checkFiles(checks, ctx.workers);
        if (StopSignals::received() != 0) return stoppedBySignal();
        // A file the machine would not let us read is no part to run again.
        if (std::optional<std::string> unreadable = unreadableFile(checks)) {
            error = *unreadable;
            return failed(error);
        }
        for (std::size_t i = 0; i < checks.size(); ++i) {
            if (!checks[i].matches) addPart(bad, owners[i]);
        }
    }

    // The point caches from the stores; every slot is read and, when asked,
    // checked, also when parts are already missing, so that the error names
    // every part to run again.
    PointCacheFiles caches;
    if (plan.formats.caches()) {
        std::vector<std::unique_ptr<PointStore>> stores(static_cast<std::size_t>(count));
        std::vector<PointSource> sources;
        for (int k = 1; k <= count; ++k) {
            if (std::find(bad.begin(), bad.end(), k) != bad.end()) continue;
            const PartOf part{k, count};
            auto store = std::make_unique<PointStore>();
            const std::string path = ctx.partsDir() + "/" + pointsName(part);
            switch (store->openToRead(path, ctx.points(), error)) {
                case PointStore::Opened::Open: break;
                case PointStore::Opened::Absent: addPart(bad, k); continue;
                case PointStore::Opened::Unreadable: return failed(error);
            }
            const FrameSpan span = framesOfPart(ctx.frameCount(), part);
            for (const FrameResult& f : records[std::size_t(k - 1)].frames)
                sources.push_back({store.get(), std::size_t(f.index) - span.begin, f.points, k});
            stores[std::size_t(k - 1)] = std::move(store);
        }
        std::sort(sources.begin(), sources.end(), [&](const PointSource& a, const PointSource& b) {
            return a.part != b.part ? a.part < b.part : a.slot < b.slot;
        });
        std::vector<int> damaged;
        if (!caches.build(plan, ctx.points(), sources, bad.empty(), ~0u, input.check, ctx.workers, damaged, error))
            return StopSignals::received() != 0 ? stoppedBySignal() : failed(error);
        for (int k : damaged) addPart(bad, k);
        if (StopSignals::received() != 0) return stoppedBySignal();
    }
    if (!bad.empty()) {
        std::sort(bad.begin(), bad.end());
        error = describeMissing(ctx, bad, count);
        BakeEnd end = failed(error);
        end.parts = bad;
        return end;
    }

    // The sidecar: every frame's files in frame order, then the bake's own.
    BakeSummary summary = ctx.summary;
    std::vector<FrameResult> frames;
    for (const PartRecord& r : records) frames.insert(frames.end(), r.frames.begin(), r.frames.end());
    std::sort(frames.begin(), frames.end(), [](const FrameResult& a, const FrameResult& b) { return a.index < b.index; });
    std::vector<SidecarOutput> shared;
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    for (const FrameResult& f : frames) {
        if (f.hasResidual) summary.loopResidual = f.residual;
        summary.motion.add(f.motion);
        const int number = plan.selection.frames[std::size_t(f.index)].number;
        for (const OutputRecord& o : f.outputs) {
            const OutputRow& row = outputRow(o.kind);
            SidecarOutput entry{frameOutputName(o.kind, number, plan.digits), row.format, row.holds, std::nullopt,
                                o.bytes, io::toHex(o.digest.data(), o.digest.size())};
            if (row.perFrame) entry.frame = number;
            (row.perFrame ? summary.outputs : shared).push_back(entry);
            ++files;
            bytes += o.bytes;
        }
    }
    const std::size_t cacheFiles = caches.files();
    const std::uint64_t cacheBytes = caches.bytes();
    if (!lockStillHeld(plan.lock, error) || !caches.commit(shared, error)) return failed(error);
    summary.outputs.insert(summary.outputs.end(), shared.begin(), shared.end());
    const std::string text = sidecarText(summary);
    if (!lockStillHeld(plan.lock, error) || !io::WriteFileAtomically(plan.outputPath(kSidecarName), text, error))
        return failed(error);
    ctx.tally.files += cacheFiles + 1;
    ctx.tally.bytes += cacheBytes + text.size();
    if (input.held == nullptr) {
        // A gather's summary counts the folder it made.
        ctx.tally.files += files;
        ctx.tally.bytes += bytes;
        ctx.tally.frames = frames.size();
    }
    removePartsFolder(ctx.partsDir());
    warnIfStill(ctx, summary.motion);
    return {};
}

}  // namespace pelagon::bake
