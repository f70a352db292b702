/*
 * Holds the steps that the run modes string together, each working on one BakeContext and, where
 * it can fail, returning a BakeEnd for the mode to pass on. The context carries the results from
 * step to step: the lock from holdFolder(), the signals from catchStops(), the PNG scale from
 * adoptRecordedScale() or measureScale(). summarize() must run before freshRecord() and
 * compareRecords(), which derive the bake's identity from the summary.
 */
#include "tools/bake/modes/BakeModes.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/folder/ShareLocks.h"
#include "tools/bake/run/Terminal.h"
#include "tools/bake/workers/WorkerPool.h"
#include "tools/ocean/OceanSession.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

// Copies the plan as it stands at the call: a displacement scale adopted or measured later does
// not reach the summary by itself.
void summarize(BakeContext& ctx) {
    BakeSummary& s = ctx.summary;
    s.version = ctx.job.version;
    s.oceanOptions = cli::describeOcean(ctx.job.source);
    s.ocean = ctx.probe.record;
    s.gridCells = ctx.probe.gridCells;
    s.selection = ctx.plan.selection;
    s.fps = ctx.job.frames.fps;
    s.loopTime = ctx.probe.loopTime;
    s.formats = ctx.plan.formats;
    s.uv = ctx.plan.uv;
    s.foam = ctx.plan.foam;
    s.exrPixel = ctx.plan.exrPixel;
    s.exrCompression = ctx.plan.exrCompression;
    s.displacementScale = ctx.plan.displacementScale;
}

BakeEnd holdFolder(BakeContext& ctx, FolderLock::Mode mode, bool make) {
    // The folders this makes, deepest first: a share refused takes them away
    // again (each only while empty).
    std::vector<std::filesystem::path> madeHere;
    if (make) {
        std::error_code made;
        // Walks up to the first folder that exists: for /a/b/c with only /a there, the list is
        // /a/b/c, then /a/b. A relative path ends at an empty parent, and a root, being its own
        // parent, ends at the break.
        for (std::filesystem::path p = io::FsPath(ctx.plan.outDir); !p.empty() && !std::filesystem::exists(p, made);
             p = p.parent_path()) {
            madeHere.push_back(p);
            if (p == p.parent_path()) break;
        }
        std::filesystem::create_directories(io::FsPath(ctx.plan.outDir), made);
        if (made) return failed("cannot make the folder " + io::quote(ctx.plan.outDir) + ": " + made.message());
    }
    if (!ctx.job.run.unsharedLocks) {
        if (std::optional<std::string> refused = unsharedLocksRefusal(ctx.plan.outDir)) {
            std::error_code kept;
            // remove() takes a folder only when it is empty, and the deepest goes first so that
            // its parent can be empty in turn. Errors are dropped, since the refusal is what gets
            // reported.
            for (const std::filesystem::path& p : madeHere) std::filesystem::remove(p, kept);
            return failed(*refused);
        }
    }
    std::string error;
    if (!ctx.lock.lockFolder(ctx.plan.outDir, mode, error)) return failed(error);
    // The plan points into the context, so the context must stay where it is for as long as the
    // plan is used.
    ctx.plan.lock = &ctx.lock;
    if (std::optional<std::string> refused = partsFolderRefused(ctx.partsDir())) return failed(*refused);
    return {};
}

// emplace() destroys an earlier StopSignals before it makes the new one, so two never overlap; a
// second call also forgets a signal already caught.
void catchStops(BakeContext& ctx, std::optional<PartOf> part, std::string hint) {
    ctx.signals.emplace();
    ctx.stopPart = part;
    ctx.stopHint = std::move(hint);
}

// The sidecar is asked first, then the part records in turn until one holds a scale. When none
// does, the plan keeps its value and no error is raised; a record that cannot be used is passed
// over here.
void adoptRecordedScale(BakeContext& ctx) {
    if (!ctx.plan.formats.png || ctx.job.output.pngScale) return;
    GatheredBake sidecar;
    std::string why;
    if (readSidecar(ctx.plan.outputPath(kSidecarName), ctx.plan, sidecar, why) == FileRead::Read &&
        sidecar.pngScale) {
        ctx.plan.displacementScale = *sidecar.pngScale;
        return;
    }
    for (const PartOf& part : recordedParts(ctx.partsDir())) {
        PartRecord record;
        if (readPartRecord(ctx.partsDir(), part, ctx.plan, record, why) == FileRead::Read && record.pngScale) {
            ctx.plan.displacementScale = *record.pngScale;
            return;
        }
    }
}

BakeEnd measureScale(BakeContext& ctx, ProgressBar& progress) {
    float largest = 0.0f;
    std::vector<FrameTask> tasks;
    for (std::size_t i = 0; i < ctx.frameCount(); ++i) tasks.push_back({i, 0, false, false, false});
    progress.start("measuring", tasks.size());
    BakeEnd end = runPass(ctx.plan, BakePass::Measure, tasks, ctx.workers, [&](const FrameResult& r, std::string&) {
        largest = std::max(largest, r.largestDisplacement);
        progress.step();
        return true;
    });
    progress.finish();
    // Set even when the pass ended early, from the frames measured so far, so the caller must look
    // at the returned end before it uses the scale.
    ctx.plan.displacementScale = largest > 0.0f ? largest : 1.0f;
    return end;
}

PartRecord freshRecord(const BakeContext& ctx, PartOf part) {
    PartRecord record;
    record.part = part;
    record.identity = sidecarIdentity(ctx.summary);
    // Left unset without PNG output, which is how adoptRecordedScale() knows to pass over such a
    // record.
    if (ctx.plan.formats.png) record.pngScale = ctx.plan.displacementScale;
    return record;
}

// The span is half-open: 4 to 7 gives frames 4, 5 and 6, and equal ends give no tasks.
std::vector<FrameTask> allTasks(const BakeContext& ctx, FrameSpan span) {
    std::vector<FrameTask> tasks;
    for (std::size_t i = span.begin; i < span.end; ++i) tasks.push_back(fullTask(ctx, i));
    return tasks;
}

// Without resume the record is not even opened and counts as absent, which leads to the full list
// of tasks.
BakeEnd planPartWork(const BakeContext& ctx, PartWork& work, bool resume) {
    PartRecord recorded;
    std::string error;
    const FileRead read =
        resume ? readPartRecord(ctx.partsDir(), work.part, ctx.plan, recorded, error) : FileRead::Absent;
    if (read == FileRead::Refused) return failed(error);
    if (read == FileRead::Read) {
        // Only the frames are taken over from the old record; the rest of work.record stays as the
        // caller made it, and planResume() then decides on the work.
        work.record.frames = recorded.frames;
        return planResume(ctx, work, error) ? BakeEnd() : failed(error);
    }
    if (read == FileRead::Damaged) {
        // It says nothing. A sound record or journal of a run baked again
        // stays until this run's replaces it: the files it lists are the bytes
        // this run makes, so a run that fails before then loses nothing.
        std::error_code ignored;
        std::filesystem::remove(io::FsPath(io::JoinPath(ctx.partsDir(), recordName(work.part))), ignored);
        std::filesystem::remove(io::FsPath(io::JoinPath(ctx.partsDir(), journalName(work.part))), ignored);
    }
    work.tasks = allTasks(ctx, work.span);
    work.resume = resume;
    return {};
}

BakeEnd compareRecords(const BakeContext& ctx) {
    const json identity = sidecarIdentity(ctx.summary);
    std::error_code failedList;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(io::FsPath(ctx.partsDir()), failedList), end; !failedList && it != end;
         it.increment(failedList))
        names.push_back(it->path().filename().string());
    // A missing parts folder is no failure: there is nothing to compare, and the names stay empty.
    if (failedList && failedList != std::errc::no_such_file_or_directory)
        return failed("cannot list " + io::quote(ctx.partsDir()) + ": " + failedList.message());
    // Directory order is unspecified; sorting makes the same record the one reported on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string rest;
        // Journals are compared like records, so a part that was cut short is checked too, while
        // other files such as the point stores are skipped.
        if (!partOfName(name, rest) || (rest != ".json" && rest != ".journal")) continue;
        const std::string path = io::JoinPath(ctx.partsDir(), name);
        json theirs;
        std::vector<std::string> files;
        std::string why;
        const FileRead read = readRecordHeader(path, ctx.plan, theirs, files, why);
        if (read == FileRead::Refused) return failed(why);
        if (read != FileRead::Read) continue;  // a damaged record: its part is run again
        if (std::optional<std::string> differs = identityDifference(identity, theirs, io::quote(path)))
            return ended(BakeOutcome::Refused, *differs);
    }
    return {};
}

// Counts the records of each split and goes through the splits in ascending order. A complete
// split beats an incomplete one: with 2 of 2 and 3 of 4 recorded, 2 is chosen. Between two of the
// same kind the one with more records wins, and a tie goes to the larger split. Each part must be
// listed once, or the counts are off; an empty list gives no choice.
std::optional<int> chosenSplit(const std::vector<PartOf>& parts) {
    std::map<int, int> recorded;
    for (const PartOf& p : parts) ++recorded[p.count];
    std::optional<int> best;
    for (const auto& [count, n] : recorded) {
        const bool whole = n == count;
        if (!best || (whole && recorded[*best] != *best) ||
            (whole == (recorded[*best] == *best) && n >= recorded[*best]))
            best = count;
    }
    return best;
}

BakeEnd checkGathered(const BakeContext& ctx, const GatheredBake& sidecar, std::set<std::string>& failing) {
    const BakePlan& plan = ctx.plan;
    // The map points into sidecar.outputs, which must not change while it is used.
    std::map<std::string, const SidecarListing*> listed;
    for (const SidecarListing& o : sidecar.outputs) listed[o.file] = &o;
    std::vector<FileCheck> checks;
    for (const std::string& name : outputNamesOf(plan)) {
        if (name == kSidecarName) continue;
        FileCheck c;
        c.path = plan.outputPath(name);
        auto entry = listed.find(name);
        if (entry != listed.end()) {
            c.bytes = entry->second->bytes;
            c.digest = entry->second->digest;
        } else {
            // No file can have this size, so a name the sidecar does not list cannot match by
            // chance.
            c.bytes = ~std::uint64_t(0);  // not listed: it fails
        }
        checks.push_back(c);
    }
    checkFiles(checks, ctx.workers);
    // Asked before the results are read, so that a stop ends the run and its checks are not taken
    // for failing files.
    if (StopSignals::received() != 0) return stoppedBySignal();
    if (std::optional<std::string> unreadable = unreadableFile(checks)) return failed(*unreadable);
    // Cleared only past the early returns: after a stop or a failure the caller's set is as it
    // was.
    failing.clear();
    for (const FileCheck& c : checks) {
        if (!c.matches) failing.insert(io::FsPath(c.path).filename().string());
    }
    return {};
}

// The steady clock does not jump when the system time is set, so the duration cannot come out
// negative.
double secondsSince(const BakeContext& ctx) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ctx.started).count();
}

// The line goes out by fwrite as plain bytes, so a percent sign in a folder name is not read as a
// format.
void printSummary(const BakeContext& ctx, const std::string& line) {
    if (!ctx.talks()) return;
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), ctx.streams.err);
}

}  // namespace pelagon::bake
