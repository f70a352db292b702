/*
 * Checks the records, files and point caches of a bake's parts, then merges the records into the
 * sidecar. The checks add part numbers to one list, bad, and a list that is not empty ends the
 * gather with describeMissing wording the error. Otherwise the frames of all records are put in
 * index order, the sidecar is written and the parts folder removed, in that order, so that a
 * failed write leaves the records for another gather. The folder lock is checked again before the
 * caches are gathered and before the sidecar is written.
 */
#include "tools/bake/run/BakeGather.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "io/AtomicFile.h"
#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/Sha256.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/run/PartRun.h"
#include "tools/bake/folder/PointCacheInPlace.h"
#include "tools/bake/job/MotionSearch.h"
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
        // A negative index becomes a huge size_t and fails the span test, which comes before the
        // index is used; gatherParts relies on this when it looks up frames by f.index.
        const std::size_t i = std::size_t(f.index);
        if (!span.contains(i) || !f.hasMotion) return false;
        std::uint32_t listed = 0;
        for (const OutputRecord& o : f.outputs) listed |= 1u << static_cast<int>(o.kind);
        // A kind too many fails like one missing. If kinds 0 and 2 are expected the mask is 1 | 4
        // = 5, and a frame listing only kind 0 gives 1.
        if (listed != frameKinds(ctx.plan, i)) return false;
        if (ctx.plan.formats.caches() && !f.hasPoints) return false;
        // Only the last frame of a loop needs a residual: of 48 frames, index 47.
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
    if (!isStill(motion, ctx.frameCount())) return;
    const StillBake bake{ctx.probe.record, ctx.job.source.plugin, ctx.job.frames.fps, ctx.plan.selection.loop,
                         ctx.plan.selection.frames.front().number, ctx.frameCount(), ctx.probe.loopTime,
                         ctx.probe.timeScale, motion};
    // An ocean that cannot be made again (it was made for this bake) leaves the
    // warning without its measured advice.
    StillAdvice advice;
    std::string error;
    // A failed search does not fail the bake: its error text is dropped, and the reset keeps
    // anything half filled out of the warning.
    if (!searchMotion(bake, advice, error)) advice = StillAdvice();
    ctx.warn(stillWarning(motion, ctx.frameCount(), ctx.plan.selection.loop, advice));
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
        // Held records skip the reading and the identity comparison but not coversSpan; the vector
        // needs an entry for each of the count parts.
        if (input.held) {
            record = (*input.held)[std::size_t(k - 1)];
        } else {
            std::string why;
            const FileRead read = readPartRecord(ctx.partsDir(), part, plan, record, why);
            // A refused read ends the gather with its own reason. Other outcomes short of Read
            // only mark the part, and the loop goes on to find the rest.
            if (read == FileRead::Refused) {
                error = why;
                return failed(error);
            }
            if (read != FileRead::Read) {
                addPart(bad, k);
                continue;
            }
            const std::string where = io::JoinPath(ctx.partsDir(), recordName(part));
            if (std::optional<std::string> differs = identityDifference(identity, record.identity, io::quote(where))) {
                error = *differs;
                return ended(BakeOutcome::Refused, error);
            }
        }
        if (!coversSpan(ctx, record, framesOfPart(ctx.frameCount(), part))) addPart(bad, k);
    }

    // A record missing or damaged is the answer at once, before any file is
    // read; the listings are checked too (no bytes read), so that the line
    // names every part to run again.
    const bool recordsBad = !bad.empty();
    if (input.check) {
        // With a bad record the gather can no longer succeed, so hashing is left out even with
        // verify; the listing still finds further parts.
        const CheckDepth depth = input.verify && bad.empty() ? CheckDepth::Bytes : CheckDepth::Listing;
        std::vector<FileCheck> checks;
        std::vector<int> owners;
        for (int k = 1; k <= count; ++k) {
            // The record of a bad part may be empty or hold indices outside the plan, so its files
            // are not looked up.
            if (std::find(bad.begin(), bad.end(), k) != bad.end()) continue;
            for (const FrameResult& f : records[std::size_t(k - 1)].frames) {
                const int number = plan.selection.frames[std::size_t(f.index)].number;
                for (const OutputRecord& o : f.outputs) {
                    FileCheck c;
                    c.path = plan.outputPath(frameOutputName(o.kind, number, plan.digits));
                    c.bytes = o.bytes;
                    c.digest = o.digest;
                    c.modified = o.modified;
                    checks.push_back(c);
                    owners.push_back(k);
                }
            }
        }
        checkFiles(checks, ctx.workers, depth);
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
    // The point caches: the parts' frames in place (or copied there from the
    // stores), the headers, the digests. With --verify every frame is read
    // also when files have failed, so that the line names every part.
    CacheGather caches;
    // With nothing bad the caches are always gathered. After failed file checks they are read only
    // with verify, to name more parts; after a bad record never, since its frames cannot be relied
    // on.
    if (plan.formats.caches() && (bad.empty() || (input.verify && !recordsBad))) {
        if (!lockStillHeld(plan.lock, error)) return failed(error);
        if (!gatherCaches(plan, ctx.partsDir(), records, ctx.points(), input.verify, ctx.workers, bad, caches, error,
                          input.progress))
            return StopSignals::received() != 0 ? stoppedBySignal() : failed(error);
    }
    if (!bad.empty()) {
        // The checks add parts in the order they find them: part 5 without a record, then part 2
        // with a changed file, are named as 2 and 5.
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
    // bakePart sorts a record's frames only when it keeps a journal, so held records may still
    // have them in the order the workers reported.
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
            // Outputs that belong to the whole bake get no frame number and wait in shared, to
            // follow the frames' files and precede the caches.
            if (row.perFrame) entry.frame = number;
            (row.perFrame ? summary.outputs : shared).push_back(entry);
            ++files;
            bytes += o.bytes;
        }
    }
    const std::size_t cacheFiles = caches.outputs.size();
    const std::uint64_t cacheBytes = caches.bytes;
    shared.insert(shared.end(), caches.outputs.begin(), caches.outputs.end());
    summary.outputs.insert(summary.outputs.end(), shared.begin(), shared.end());
    const std::string text = sidecarText(summary);
    if (!lockStillHeld(plan.lock, error) || !io::WriteFileAtomically(plan.outputPath(kSidecarName), text, error))
        return failed(error);
    // The extra one is the sidecar. For held records bakePart has already counted the frames'
    // files, so adding them below would count them twice: 24 files and one cache make 24 + 1 + 1 =
    // 26.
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
