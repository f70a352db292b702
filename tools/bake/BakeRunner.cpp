/*
 * Runs a bake job from the first look at the ocean to the final sidecar. The ocean is probed,
 * frames are selected, a plan is made and the worker count is fitted to memory; then one of five
 * ways is taken: dry run, gather, part, resume or whole bake. They share one BakeContext, whose
 * plan, summary and tally fill up along the way. The summary is a copy of the plan's settings and
 * must be made again once the PNG scale changes, before an identity or record is taken from it.
 */
#include "tools/bake/BakeRunner.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <optional>
#include <vector>

#include "host/Scene.h"
#include "io/AtomicFile.h"
#include "io/MessageText.h"
#include "io/Sha256.h"
#include "io/SyncedRecord.h"
#include "tools/bake/BakeEstimate.h"
#include "tools/bake/BakeFolder.h"
#include "tools/bake/BakeGather.h"
#include "tools/bake/BakeRecord.h"
#include "tools/bake/ExrThreads.h"
#include "tools/bake/FileChecks.h"
#include "tools/bake/FolderLock.h"
#include "tools/bake/PartRun.h"
#include "tools/bake/PointCacheFiles.h"
#include "tools/bake/ProgressBar.h"
#include "tools/bake/RecordFiles.h"
#include "tools/bake/StopSignals.h"
#include "tools/bake/WorkerPool.h"
#include "tools/cli/MemoryCheck.h"
#include "tools/cli/OceanSession.h"
#include "tools/cli/ParameterValues.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

namespace {

// Builds the ocean in a session of its own, which ends with this call, so what later stages need
// is copied into the probe. Parameters and grid size are read at time 0.
bool probeOcean(const cli::OceanSource& source, OceanProbe& probe, std::string& error) {
    cli::OceanSession session;
    SimpleObject* ocean = cli::makeOcean(session, source, error);
    if (!ocean) return false;
    const cli::ParameterValues values = cli::readParameters(ocean->pblock, 0);
    probe.loopTime = values.loopTime;
    probe.timeScale = values.timeScale;
    if (!host::CaptureObject(ocean, probe.record, error)) return false;
    probe.gridCells = cli::OceanSession::gridSize(ocean, 0);
    return true;
}

// A loop takes its length from the ocean's loop time and ignores the requested first and last
// frame; a range does the reverse.
std::optional<std::string> selectFrames(const FrameRequest& request, float loopTime, FrameSelection& selection) {
    return request.loop ? selectLoop(loopTime, request.fps, selection)
                        : selectRange(request.first, request.last, request.fps, selection);
}

int workerCount(const RunSettings& run, std::size_t frames) {
    // By default the CPUs this process may run on (what a farm task is given),
    // not the machine's.
    const int wanted = run.workers == 0 ? usableCpus() : run.workers;
    // No more workers than frames, and at least one: 8 wanted for 3 frames gives 3.
    return std::max(1, std::min(wanted, int(frames)));
}

// The selection must hold at least one frame, as the digit count is taken from its last one. The
// folder's lock is not set here; holdFolder adds it.
BakePlan planOf(const BakeJob& job, FrameSelection selection, int gridCells) {
    BakePlan plan;
    plan.source = job.source;
    plan.meshComment = "pelagon mesh " + cli::describeOcean(job.source);
    plan.selection = std::move(selection);
    plan.formats = job.output.formats;
    plan.uv = job.output.uv;
    plan.gridCells = gridCells;
    plan.outDir = job.output.folder;
    // Read from the plan, because the parameter was moved from above.
    plan.digits = frameDigits(plan.selection.frames.back().number);
    plan.foam = job.output.foam;
    plan.exrPixel = job.output.exrPixel;
    plan.exrCompression = job.output.exrCompression;
    plan.software = "pelagon " + job.version;
    // Without the option the scale keeps its default of 1 until adoptRecordedScale or measureScale
    // replaces it.
    if (job.output.pngScale) plan.displacementScale = *job.output.pngScale;
    return plan;
}

// The sidecar's summary as far as the options make it (its identity).
void summarize(BakeContext& ctx) {
    // Copies values and does not follow the plan afterwards, so callers run this again after they
    // change displacementScale. Records and comparisons take their identity from this copy.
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

BakeEnd ended(BakeOutcome outcome, std::string error) { return {outcome, std::move(error), 0}; }

std::string tooFewFrames(PartOf part, std::size_t frames) {
    return "--part " + part.text() + ": the bake has " + std::to_string(frames) + " frame" + (frames == 1 ? "" : "s") +
           ", fewer than its parts";
}

// Every frame a whole task of its own.
std::vector<FrameTask> allTasks(const BakeContext& ctx, FrameSpan span) {
    std::vector<FrameTask> tasks;
    for (std::size_t i = span.begin; i < span.end; ++i) tasks.push_back(fullTask(ctx, i));
    return tasks;
}

// A bake that needs PNG codes and was given no --png-scale takes the one its
// folder's records hold (a resume, a gather): bake.json's, or a part's.
void adoptRecordedScale(BakeContext& ctx) {
    // A scale given on the command line wins over a recorded one, and without PNG output there is
    // nothing to look up.
    if (!ctx.plan.formats.png || ctx.job.output.pngScale) return;
    GatheredBake sidecar;
    std::string why;
    // A refused sidecar or record is passed over without an error here; the callers read the same
    // files again afterwards and report it then.
    if (readSidecar(ctx.plan.outputPath(kSidecarName), ctx.plan, sidecar, why) == FileRead::Read &&
        sidecar.pngScale) {
        ctx.plan.displacementScale = *sidecar.pngScale;
        return;
    }
    // The first readable record with a scale decides. Records that disagree with it come out
    // later, when recordDifference compares identities.
    for (const PartOf& part : recordedParts(ctx.partsDir())) {
        PartRecord record;
        if (readPartRecord(ctx.partsDir(), part, ctx.plan, record, why) == FileRead::Read && record.pngScale) {
            ctx.plan.displacementScale = *record.pngScale;
            return;
        }
    }
}

std::optional<float> pngScaleOf(const BakeContext& ctx) {
    // No scale is recorded when no PNG is written, as the plan's value then has no effect on the
    // files.
    if (!ctx.plan.formats.png) return std::nullopt;
    return ctx.plan.displacementScale;
}

PartRecord freshRecord(const BakeContext& ctx, PartOf part) {
    PartRecord record;
    record.part = part;
    // Taken from the summary, so summarize must have run with the final scale before a record is
    // started.
    record.identity = sidecarIdentity(ctx.summary);
    record.pngScale = pngScaleOf(ctx);
    return record;
}

// A part's work from its record when it has one that reads (a resume keeps
// what checks out); else every frame, its earlier record and journal gone
// first: they no longer say anything. False with the error when the record
// is not a file the bake wrote or a file it lists cannot be read.
bool planPartWork(const BakeContext& ctx, PartWork& work, bool resume, std::string& error) {
    PartRecord recorded;
    // Without resume an existing record is not even opened: it counts as absent and is deleted
    // below.
    const FileRead read = resume ? readPartRecord(ctx.partsDir(), work.part, ctx.plan, recorded, error)
                                 : FileRead::Absent;
    if (read == FileRead::Refused) return false;
    if (read == FileRead::Read) {
        // Only the finished frames are taken over. Part, identity and scale stay those of the
        // fresh record the caller made, and planResume then decides what is left to do.
        work.record.frames = recorded.frames;
        return planResume(ctx, work, error);
    }
    std::error_code ignored;
    // Failure to delete is ignored, which also covers the plain case that there was no record or
    // journal.
    std::filesystem::remove(ctx.partsDir() + "/" + recordName(work.part), ignored);
    std::filesystem::remove(ctx.partsDir() + "/" + journalName(work.part), ignored);
    work.tasks = allTasks(ctx, work.span);
    work.resume = resume;
    return true;
}

// The largest |component| of the displacement over every frame, for the PNG
// scale; 1 for a flat sea.
PassEnd measureScale(BakeContext& ctx, ProgressBar& progress, std::string& error) {
    float largest = 0.0f;
    std::vector<FrameTask> tasks;
    // Each task holds just a frame index and asks for no output kinds, since this pass is run for
    // its measurements.
    for (std::size_t i = 0; i < ctx.frameCount(); ++i) tasks.push_back({i, 0, false, false, false});
    progress.start("measuring", tasks.size());
    const PassEnd end = runPass(ctx.plan, BakePass::Measure, tasks, ctx.workers,
                                [&](const FrameResult& r, std::string&) {
                                    // A maximum does not depend on order, so frames may be
                                    // reported in whatever order they finish.
                                    largest = std::max(largest, r.largestDisplacement);
                                    progress.step();
                                    return true;
                                },
                                error);
    progress.finish();
    // The codes span -S to S, so a flat sea must not give S = 0. This is set even after a failed
    // or stopped pass, from the frames seen so far; callers must then return without using it, as
    // they do.
    ctx.plan.displacementScale = largest > 0.0f ? largest : 1.0f;
    return end;
}

// Takes the folder's lock, which the plan then carries (asked before every
// file and record), and refuses a parts folder that is not one.
bool holdFolder(BakeContext& ctx, FolderLock& lock, FolderLock::Mode mode, std::string& error) {
    if (!lock.lockFolder(ctx.plan.outDir, mode, error)) return false;
    // The plan keeps a pointer to the caller's lock, so the lock must live for as long as the plan
    // is used for writing.
    ctx.plan.lock = &lock;
    if (std::optional<std::string> refused = partsFolderRefused(ctx.partsDir())) {
        error = *refused;
        return false;
    }
    return true;
}

// Makes the folder and takes its lock.
bool openFolder(BakeContext& ctx, FolderLock& lock, FolderLock::Mode mode, std::string& error) {
    std::error_code made;
    // A folder that already exists is not an error. It has to be there before holdFolder can lock
    // it.
    std::filesystem::create_directories(ctx.plan.outDir, made);
    if (made) {
        error = "cannot make the folder " + io::quote(ctx.plan.outDir) + ": " + made.message();
        return false;
    }
    return holdFolder(ctx, lock, mode, error);
}

// The first record in DIR/parts (of any split) whose bake differs from this one
// (refused), or that is not a file the bake wrote (failed).
std::optional<BakeEnd> recordDifference(const BakeContext& ctx) {
    // Compares with the current summary, so callers settle the scale and run summarize first.
    // Records of splits other than the one being baked count as well, because all of them describe
    // files in the same output folder.
    const json identity = sidecarIdentity(ctx.summary);
    std::error_code failed;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(ctx.partsDir(), failed), end; !failed && it != end;
         it.increment(failed))
        names.push_back(it->path().filename().string());
    // Directory order is arbitrary; sorting makes the same record the one reported on each run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string rest;
        if (!partOfName(name, rest) || (rest != ".json" && rest != ".journal")) continue;
        const std::string path = ctx.partsDir() + "/" + name;
        json theirs;
        std::vector<std::string> files;
        std::string why;
        const FileRead read = readRecordHeader(path, ctx.plan, theirs, files, why);
        if (read == FileRead::Refused) return ended(BakeOutcome::Failed, why);
        if (read != FileRead::Read) continue;  // a damaged record: its part is run again
        if (std::optional<std::string> differs = identityDifference(identity, theirs, io::quote(path)))
            return ended(BakeOutcome::Refused, *differs);
    }
    return std::nullopt;
}

// The stop after a signal: the temporaries go (all of them for a writer that
// holds the folder alone, a part's own otherwise; none once the lock is lost,
// when they may be another bake's).
BakeEnd stopped(const BakeContext& ctx, std::optional<PartOf> part, const std::string& resume) {
    std::string lost;
    if (lockStillHeld(ctx.plan.lock, lost)) {
        // No part means that the caller holds the folder exclusively. Under a shared lock other
        // parts may be writing, so the cleanup is limited to this part's frames and record.
        if (part) removePartTemporaries(ctx.plan, *part, framesOfPart(ctx.frameCount(), *part));
        else removeStaleTemporaries(ctx.plan.outDir);
    }
    const int signal = StopSignals::received();
    return {BakeOutcome::Stopped, std::string("stopped by ") + signalName(signal) + "; " + resume, signal};
}

double secondsSince(const BakeContext& ctx) {
    // The steady clock is not moved by changes to the system time, so the duration cannot turn
    // negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ctx.started).count();
}

void printSummary(const BakeContext& ctx, const std::string& label) {
    // The line is meant for redirected output, such as a log; a terminal does not get it.
    if (!ctx.talks() || isTerminal(ctx.streams.err)) return;
    const std::string line = summaryLine(label, ctx.tally, secondsSince(ctx)) + "\n";
    std::fwrite(line.data(), 1, line.size(), ctx.streams.err);
}

BakeEnd gatherEnd(const BakeContext& ctx, GatherEnd end, std::string error, const std::string& resume) {
    switch (end) {
        case GatherEnd::Done: return {};
        case GatherEnd::Missing:
        // Missing parts and failures end the same way, and the error text tells them apart. A stop
        // is always cleaned up as by an exclusive holder, since a gather holds the folder that
        // way.
        case GatherEnd::Failed: return ended(BakeOutcome::Failed, std::move(error));
        case GatherEnd::Refused: return ended(BakeOutcome::Refused, std::move(error));
        case GatherEnd::Stopped: return stopped(ctx, std::nullopt, resume);
    }
    return {};
}

// ---- a whole bake on one machine: part 1 of 1, then its own gather ----

BakeEnd bakeWhole(BakeContext& ctx, PartWork work, ProgressBar& progress, const std::string& resume) {
    std::string error;
    switch (bakePart(ctx, work, progress, error)) {
        case PassEnd::Done: break;
        case PassEnd::Failed: return ended(BakeOutcome::Failed, error);
        case PassEnd::Stopped: return stopped(ctx, std::nullopt, resume);
    }
    // The gather is handed the record that bakePart has just filled. It is passed by pointer, so
    // the vector must outlive the call.
    const std::vector<PartRecord> held{work.record};
    const GatherEnd end = gatherParts(ctx, {1, &held, false}, error);
    return gatherEnd(ctx, end, error, resume);
}

// The order matters. The lock comes first, then the folder is emptied of the earlier bake, then
// the scale is measured if it is needed, and only then are summary and record made, because both
// hold the scale.
BakeEnd runWhole(BakeContext& ctx) {
    std::string error;
    FolderLock lock;
    if (!openFolder(ctx, lock, FolderLock::Mode::Exclusive, error)) return ended(BakeOutcome::Failed, error);
    StopSignals signals;
    const std::string resume = "--resume finishes the bake";
    // Goes by name alone, which is right only under the exclusive lock taken above: no other bake
    // can have a temporary open here.
    removeStaleTemporaries(ctx.plan.outDir);
    if (!clearEarlierBake(ctx.plan, outputNamesOf(ctx.plan), lock.foundLockFile(), error))
        return ended(BakeOutcome::Failed, error);

    ProgressBar progress(ctx.streams.err, ctx.job.run.progress && isTerminal(ctx.streams.err));
    if (ctx.plan.formats.png && !ctx.job.output.pngScale) {
        switch (measureScale(ctx, progress, error)) {
            case PassEnd::Done: break;
            case PassEnd::Failed: return ended(BakeOutcome::Failed, error);
            case PassEnd::Stopped: return stopped(ctx, std::nullopt, resume);
        }
    }
    // The summary made before the folder was opened still holds the default scale when it has been
    // measured since, so it is made again.
    summarize(ctx);
    PartWork work;
    work.part = {1, 1};
    // One part that spans the whole selection, so the same code bakes it as bakes a part on a
    // farm.
    work.span = {0, ctx.frameCount()};
    work.record = freshRecord(ctx, work.part);
    work.tasks = allTasks(ctx, work.span);
    BakeEnd end = bakeWhole(ctx, std::move(work), progress, resume);
    if (end.outcome == BakeOutcome::Done) printSummary(ctx, "bake");
    return end;
}

// ---- a part ----

BakeEnd runPart(BakeContext& ctx, PartOf part) {
    std::string error;
    FolderLock lock;
    if (!openFolder(ctx, lock, FolderLock::Mode::Shared, error)) return ended(BakeOutcome::Failed, error);
    const json identity = sidecarIdentity(ctx.summary);
    GatheredBake gathered;
    const std::string sidecar = ctx.plan.outputPath(kSidecarName);
    const FileRead sidecarRead = readSidecar(sidecar, ctx.plan, gathered, error);
    if (sidecarRead == FileRead::Refused) return ended(BakeOutcome::Failed, error);
    // A readable sidecar refuses the part either way; the comparison only chooses between the two
    // explanations.
    if (sidecarRead == FileRead::Read) {
        if (std::optional<std::string> differs = identityDifference(identity, gathered.identity, io::quote(sidecar)))
            return ended(BakeOutcome::Refused, *differs + " (a part cannot change a gathered bake)");
        return ended(BakeOutcome::Refused, io::quote(ctx.plan.outDir) +
                                               " is a gathered bake (bake.json): a part cannot add to it; "
                                               "--resume checks it whole");
    }
    // Checked before the parts folder or a lock file is made, so a part with other settings leaves
    // no trace among the records.
    if (std::optional<BakeEnd> differs = recordDifference(ctx)) return *differs;
    std::error_code made;
    // The part's lock file lies in this folder, so the folder must exist before the lock can be
    // taken. Several parts may get here together; finding it already made is no error.
    std::filesystem::create_directories(ctx.partsDir(), made);
    if (made) return ended(BakeOutcome::Failed, "cannot make the folder " + io::quote(ctx.partsDir()) + ": " + made.message());
    if (!lock.lockPart(ctx.partsDir() + "/" + partLockName(part), ctx.plan.outDir, part.text(), error))
        return ended(BakeOutcome::Failed, error);
    StopSignals signals;
    const std::string resume = "--part " + part.text() + " --resume finishes the part";
    const FrameSpan span = framesOfPart(ctx.frameCount(), part);
    // Must follow lockPart: until then another process could be baking this very part and own
    // temporaries of these names.
    removePartTemporaries(ctx.plan, part, span);
    const std::string label = "bake part " + part.text();
    if (ctx.talks()) {
        const std::string line = label + ": " + ctx.describeFrames(span) + "\n";
        std::fwrite(line.data(), 1, line.size(), ctx.streams.err);
        // Flushed so that a log shows which frames are running before the long work starts.
        std::fflush(ctx.streams.err);
    }

    PartWork work;
    work.part = part;
    work.span = span;
    work.record = freshRecord(ctx, part);
    // Resuming keeps what checks out of this part's record. Otherwise the part's record and
    // journal are deleted and all its frames are baked, while other parts' records stay.
    if (!planPartWork(ctx, work, ctx.job.run.resume, error)) return ended(BakeOutcome::Failed, error);
    ProgressBar progress(ctx.streams.err, ctx.job.run.progress && isTerminal(ctx.streams.err));
    switch (bakePart(ctx, work, progress, error)) {
        case PassEnd::Done: break;
        case PassEnd::Failed: return ended(BakeOutcome::Failed, error);
        case PassEnd::Stopped: return stopped(ctx, part, resume);
    }
    printSummary(ctx, label);
    return {};
}

// ---- the gather ----

// The split to gather (or resume): one whose parts are all recorded, else the
// one with the most records.
std::optional<int> chosenSplit(const std::vector<PartOf>& parts) {
    std::map<int, int> recorded;
    // Groups the records by the number of parts in their split; n below is how many parts of that
    // split are recorded.
    for (const PartOf& p : parts) ++recorded[p.count];
    std::optional<int> best;
    for (const auto& [count, n] : recorded) {
        const bool whole = n == count;
        // A whole split beats an incomplete one; between equals more records win, and a tie goes
        // to the larger count since the map runs upwards. With both parts of 2 and three parts of
        // 4 recorded, 2 is taken first and 4 cannot replace it. With one part of 3 and one of 5,
        // the result is 5.
        if (!best || (whole && recorded[*best] != *best) ||
            (whole == (recorded[*best] == *best) && n >= recorded[*best]))
            best = count;
    }
    return best;
}

BakeEnd runGather(BakeContext& ctx) {
    std::string error;
    std::error_code missing;
    // A gather does not make the folder as the other ways do: without one there can be no parts,
    // and a mistyped path should not leave an empty folder behind.
    if (!std::filesystem::is_directory(ctx.plan.outDir, missing))
        return ended(BakeOutcome::Failed, "no parts to gather: there is no folder " + io::quote(ctx.plan.outDir));
    // Nothing to gather, and nothing of the folder's to lock.
    const std::string sidecar = ctx.plan.outputPath(kSidecarName);
    if (!std::filesystem::exists(ctx.partsDir(), missing) && !std::filesystem::exists(sidecar, missing))
        return ended(BakeOutcome::Failed, "no parts to gather: there is no folder " + io::quote(ctx.partsDir()));
    FolderLock lock;
    if (!holdFolder(ctx, lock, FolderLock::Mode::Exclusive, error)) return ended(BakeOutcome::Failed, error);
    StopSignals signals;
    const std::string resume = "--gather again finishes it";
    // The scale must be adopted before summarize. Otherwise the identity below would hold the
    // default scale, not the one the parts were baked with.
    adoptRecordedScale(ctx);
    summarize(ctx);
    const json identity = sidecarIdentity(ctx.summary);
    GatheredBake gathered;
    const FileRead sidecarRead = readSidecar(sidecar, ctx.plan, gathered, error);
    if (sidecarRead == FileRead::Refused) return ended(BakeOutcome::Failed, error);
    // A matching sidecar means the gather was completed before, so running it again succeeds and
    // at most clears away the records. One of another bake is refused and its records stay.
    if (sidecarRead == FileRead::Read) {
        if (std::optional<std::string> differs = identityDifference(identity, gathered.identity, io::quote(sidecar)))
            return ended(BakeOutcome::Refused, *differs);
        // Gathered already (an earlier gather may have stopped before the records went).
        removePartsFolder(ctx.partsDir());
        return {};
    }
    removeStaleTemporaries(ctx.plan.outDir);
    const std::optional<int> split = chosenSplit(recordedParts(ctx.partsDir()));
    if (!split) return ended(BakeOutcome::Failed, "no parts to gather: " + io::quote(ctx.partsDir()) + " holds no records");
    // Covers all records in the folder, not just those of the chosen split.
    if (std::optional<BakeEnd> differs = recordDifference(ctx)) return *differs;
    // This process has baked nothing, so it passes no records, unlike the whole and resumed bakes.
    const GatherEnd end = gatherParts(ctx, {*split, nullptr, true}, error);
    BakeEnd result = gatherEnd(ctx, end, error, resume);
    // The tally is printed only after success; the early return for an already gathered folder
    // prints nothing.
    if (result.outcome == BakeOutcome::Done && ctx.talks() && !isTerminal(ctx.streams.err)) {
        const std::string line = gatherLine(*split, ctx.tally, secondsSince(ctx)) + "\n";
        std::fwrite(line.data(), 1, line.size(), ctx.streams.err);
    }
    return result;
}

// ---- a whole bake resumed ----

// A gathered folder: every file checked against bake.json; what fails is baked
// again (bake.json is the record: the rebaked files get its bytes back), and
// then bake.json is written again.
BakeEnd repairGathered(BakeContext& ctx, GatheredBake sidecar, ProgressBar& progress, const std::string& resume) {
    const BakePlan& plan = ctx.plan;
    // A reference into the sidecar that was read. Only entries of rebaked files are changed in it,
    // so the other fields and their order come back as they were when it is dumped at the end.
    json& doc = sidecar.document;
    std::map<std::string, std::size_t> listed;  // file name -> its entry in doc["outputs"]
    json& outputs = doc["outputs"];
    // One index serves both sidecar.outputs and doc["outputs"], so the two must stay in the same
    // order; nothing may be inserted or sorted in either.
    for (std::size_t i = 0; i < sidecar.outputs.size(); ++i) listed[sidecar.outputs[i].file] = i;
    std::vector<FileCheck> checks;
    for (const std::string& name : outputNamesOf(plan)) {
        // The sidecar does not check itself: it has been read already and is written anew after a
        // repair.
        if (name == kSidecarName) continue;
        FileCheck c;
        c.path = plan.outputPath(name);
        auto entry = listed.find(name);
        if (entry != listed.end()) {
            const SidecarListing& o = sidecar.outputs[entry->second];
            c.bytes = o.bytes;
            c.digest = o.digest;
            checks.push_back(c);
            continue;
        }
        // The largest 64-bit value is a size no file has, so the check fails whether or not the
        // file exists, and the file is baked again.
        c.bytes = ~std::uint64_t(0);  // not listed: it fails
        checks.push_back(c);
    }
    checkFiles(checks, ctx.workers);
    // Asked before the results are used, so that files a stopped check did not reach are not taken
    // for damaged ones.
    if (StopSignals::received() != 0) return stopped(ctx, std::nullopt, resume);
    // A file that exists but cannot be read ends the resume; it is not treated as damaged and
    // written over.
    if (std::optional<std::string> unreadable = unreadableFile(checks)) return ended(BakeOutcome::Failed, *unreadable);
    std::set<std::string> failing;
    for (const FileCheck& c : checks) {
        if (!c.matches) failing.insert(std::filesystem::path(c.path).filename().string());
    }
    if (failing.empty()) {
        // Sound; records an interrupted gather left behind go.
        removePartsFolder(ctx.partsDir());
        return {};
    }

    // One bit per failing cache, at the place of its row's kind. Caches are kept apart from the
    // per-frame kinds because rebuilding one needs the points of the whole bake.
    std::uint32_t cacheKinds = 0;
    for (const OutputRow& row : kOutputs) {
        if (row.writer == OutputWriter::PointCache && row.chosen(plan.formats) && failing.count(row.name))
            cacheKinds |= 1u << static_cast<int>(row.kind);
    }
    PartWork work;
    work.part = {1, 1};
    work.span = {0, ctx.frameCount()};
    work.record = freshRecord(ctx, work.part);
    work.journal = false;
    for (std::size_t i = 0; i < ctx.frameCount(); ++i) {
        FrameTask task;
        task.index = i;
        for (const OutputRow& row : kOutputs) {
            // frameKinds tells which kinds this frame writes, so a file written once is asked of
            // just the frame that makes it. Each failing kind sets its bit: ExrNormal is 3 and
            // gives 8, and with ExrFoam, which is 4, kinds becomes 24.
            if ((frameKinds(plan, i) >> static_cast<int>(row.kind)) & 1u) {
                if (failing.count(frameOutputName(row.kind, plan.selection.frames[i].number, plan.digits)))
                    task.kinds |= 1u << static_cast<int>(row.kind);
            }
        }
        // A damaged cache is written again from every frame's vertices.
        task.points = cacheKinds != 0;
        // With the caches sound, only frames that own a failing file are run. With a damaged cache
        // every frame becomes a task, even one whose own files are all good and whose kinds is 0.
        if (task.kinds != 0 || task.points) work.tasks.push_back(task);
    }
    std::string error;
    switch (bakePart(ctx, work, progress, error)) {
        case PassEnd::Done: break;
        case PassEnd::Failed: return ended(BakeOutcome::Failed, error);
        case PassEnd::Stopped: return stopped(ctx, std::nullopt, resume);
    }
    // Replaces size and digest in the existing entry of a file, found through the index made
    // above.
    auto update = [&](const std::string& name, std::uint64_t bytes, const std::string& digest) {
        auto entry = listed.find(name);
        if (entry == listed.end()) return;
        outputs[entry->second]["bytes"] = bytes;
        outputs[entry->second]["sha256"] = digest;
    };
    // The record started empty, so it holds the frames baked just now and nothing else.
    for (const FrameResult& r : work.record.frames) {
        for (const OutputRecord& o : r.outputs)
            update(frameOutputName(o.kind, plan.selection.frames[std::size_t(r.index)].number, plan.digits), o.bytes,
                   io::toHex(o.digest.data(), o.digest.size()));
    }
    if (cacheKinds != 0) {
        // The points come from the file in the parts folder for this part, so this has to wait
        // until bakePart is done, and the folder must stay until the caches are built.
        PointStore store;
        if (!store.open(ctx.partsDir() + "/" + pointsName(work.part), ctx.points(), true, error))
            return ended(BakeOutcome::Failed, error);
        std::vector<PointSource> sources;
        for (const FrameResult& r : work.record.frames) sources.push_back({&store, std::size_t(r.index), r.points, 1});
        // The frames need not stand in the record in frame order, so the sources are put in order
        // of their slots before the caches are built.
        std::sort(sources.begin(), sources.end(),
                  [](const PointSource& a, const PointSource& b) { return a.slot < b.slot; });
        PointCacheFiles caches;
        std::vector<int> damaged;
        std::vector<SidecarOutput> written;
        // The order of the conditions is the order of the work: build the caches, ask whether the
        // folder is still ours, and only then commit them. A failure after a signal is reported as
        // a stop, not as an error.
        if (!caches.build(plan, ctx.points(), sources, true, cacheKinds, false, 1, damaged, error) ||
            !lockStillHeld(plan.lock, error) || !caches.commit(written, error))
            return StopSignals::received() != 0 ? stopped(ctx, std::nullopt, resume) : ended(BakeOutcome::Failed, error);
        for (const SidecarOutput& o : written) update(o.file, o.bytes, o.sha256);
        ctx.tally.files += written.size();
        ctx.tally.bytes += caches.bytes();
    }
    const std::string text = doc.dump(2) + "\n";
    // Written last, after all repaired files are in place. If the run ends before this, the old
    // bake.json is still there and the next resume checks the folder against it again.
    if (!lockStillHeld(plan.lock, error) || !io::WriteFileAtomically(plan.outputPath(kSidecarName), text, error))
        return ended(BakeOutcome::Failed, error);
    ++ctx.tally.files;
    ctx.tally.bytes += text.size();
    // Removes the repair's own points as well as any leftover records, now that the sidecar
    // describes the files again.
    removePartsFolder(ctx.partsDir());
    return {};
}

// Takes one of two roads. With a readable bake.json the finished folder is checked and repaired;
// without one the parts are completed from their records and then gathered. A folder with neither
// is baked from the start.
BakeEnd runResume(BakeContext& ctx) {
    std::string error;
    FolderLock lock;
    if (!openFolder(ctx, lock, FolderLock::Mode::Exclusive, error)) return ended(BakeOutcome::Failed, error);
    StopSignals signals;
    const std::string resume = "--resume again goes on";
    removeStaleTemporaries(ctx.plan.outDir);
    // Needed before summarize for the same reason as in a gather: the identity compared below must
    // hold the scale already in use.
    adoptRecordedScale(ctx);
    summarize(ctx);
    const json identity = sidecarIdentity(ctx.summary);
    ProgressBar progress(ctx.streams.err, ctx.job.run.progress && isTerminal(ctx.streams.err));

    GatheredBake gathered;
    const std::string sidecar = ctx.plan.outputPath(kSidecarName);
    BakeEnd end;
    const FileRead sidecarRead = readSidecar(sidecar, ctx.plan, gathered, error);
    if (sidecarRead == FileRead::Refused) return ended(BakeOutcome::Failed, error);
    if (sidecarRead == FileRead::Read) {
        if (std::optional<std::string> differs = identityDifference(identity, gathered.identity, io::quote(sidecar)))
            return ended(BakeOutcome::Refused, *differs);
        end = repairGathered(ctx, std::move(gathered), progress, resume);
    } else {
        // Must come before any baking, since frames kept from a record of another bake would be
        // mixed with new ones.
        if (std::optional<BakeEnd> differs = recordDifference(ctx)) return *differs;
        if (ctx.plan.formats.png && !ctx.job.output.pngScale && recordedParts(ctx.partsDir()).empty()) {
            // Nothing recorded, not even the scale: measured as by a bake.
            switch (measureScale(ctx, progress, error)) {
                case PassEnd::Done: break;
                case PassEnd::Failed: return ended(BakeOutcome::Failed, error);
                case PassEnd::Stopped: return stopped(ctx, std::nullopt, resume);
            }
            // The measured scale has to reach the summary before freshRecord takes the identity
            // from it.
            summarize(ctx);
        }
        // Keeps to the split found in the folder so that its records can be used. With no records
        // it is a single part over all frames.
        const int count = chosenSplit(recordedParts(ctx.partsDir())).value_or(1);
        // Each part in turn, from its record, then the gather of them all.
        std::vector<PartRecord> held;
        for (int k = 1; k <= count; ++k) {
            PartWork work;
            work.part = {k, count};
            work.span = framesOfPart(ctx.frameCount(), work.part);
            work.record = freshRecord(ctx, work.part);
            // A part of the split that has no readable record gets all its frames as tasks, so
            // missing parts are baked here too.
            if (!planPartWork(ctx, work, true, error)) return ended(BakeOutcome::Failed, error);
            switch (bakePart(ctx, work, progress, error)) {
                case PassEnd::Done: break;
                case PassEnd::Failed: return ended(BakeOutcome::Failed, error);
                case PassEnd::Stopped: return stopped(ctx, std::nullopt, resume);
            }
            // Gathering waits until each part from 1 to count has been completed and its record is
            // held.
            held.push_back(work.record);
        }
        const GatherEnd gatheredEnd = gatherParts(ctx, {count, &held, false}, error);
        end = gatherEnd(ctx, gatheredEnd, error, resume);
    }
    if (end.outcome == BakeOutcome::Done) printSummary(ctx, "bake");
    return end;
}

// ---- the dry run ----

// The motion of up to 16 frames spread over the bake, measured in this
// process: enough to see whether the bake would move.
bool sampleMotion(const BakeContext& ctx, BakeMotion& motion, std::string& error) {
    // Uses its own session, as the probe's is already gone, and evaluates the frames one after
    // another without workers.
    cli::OceanSession session;
    SimpleObject* ocean = cli::makeOcean(session, ctx.job.source, error);
    if (!ocean) return false;
    const std::size_t frames = ctx.frameCount(), samples = std::min<std::size_t>(frames, 16);
    std::vector<Point3> first;
    for (std::size_t s = 0; s < samples; ++s) {
        // Spreads the samples evenly and includes both ends: of 100 frames the indices are 0, 6,
        // 13 and so on up to 99. With 16 frames or fewer each is taken once. A single sample is
        // treated apart because samples - 1 would divide by zero.
        const std::size_t i = samples == 1 ? 0 : s * (frames - 1) / (samples - 1);
        const Mesh* mesh = session.evaluate(ocean, ctx.plan.selection.frames[i].tick, error);
        if (!mesh) return false;
        const std::size_t n = std::size_t(mesh->numVerts);
        if (s == 0) first.assign(mesh->verts, mesh->verts + n);
        // Vertices can be compared only one to one, so a changed vertex count ends the sampling.
        // That is no error: the motion gathered so far is what the caller gets.
        if (first.size() != n) break;
        FrameMotion m;
        // Measured against the first sample, not the one before, so a slow drift adds up to a
        // visible change.
        m.change = largestDifference(first.data(), mesh->verts, n);
        m.height = largestHeight(mesh->verts, n);
        motion.add(m);
    }
    return true;
}

}  // namespace

std::string summaryLine(const std::string& label, const BakeTally& tally, double seconds) {
    char text[256];
    // The floor of a millisecond avoids dividing by zero: 10 frames in 0 s are given as 10000
    // frames/s. The seconds printed are the real ones.
    const double rate = double(tally.frames) / std::max(seconds, 1e-3);
    // snprintf cuts the text at the buffer's size, so a very long label shortens the line and
    // cannot overrun it.
    std::snprintf(text, sizeof text, "%s: %zu frames, %zu files, %llu bytes, %.1f s, %.1f frames/s", label.c_str(),
                  tally.frames, tally.files, static_cast<unsigned long long>(tally.bytes), seconds, rate);
    return text;
}

std::string gatherLine(int parts, const BakeTally& tally, double seconds) {
    char text[256];
    std::snprintf(text, sizeof text, "bake gather: %d part%s, %zu frames, %zu files, %llu bytes, %.1f s", parts,
                  parts == 1 ? "" : "s", tally.frames, tally.files, static_cast<unsigned long long>(tally.bytes),
                  seconds);
    return text;
}

// Answers whether the job could run without making a plan or opening the output folder. It repeats
// the first checks of the real run, so both refuse the same frames and parts.
BakeEnd checkBakeJob(const BakeJob& job, std::size_t& frames) {
    OceanProbe probe;
    std::string error;
    if (!probeOcean(job.source, probe, error)) return ended(BakeOutcome::Failed, error);
    FrameSelection selection;
    if (std::optional<std::string> refused = selectFrames(job.frames, probe.loopTime, selection))
        return ended(BakeOutcome::FramesRefused, *refused);
    // Set before the part is checked, so the caller has the count even when the part is refused;
    // after an earlier failure it is unchanged.
    frames = selection.frames.size();
    if (job.run.part && std::size_t(job.run.part->count) > frames)
        return ended(BakeOutcome::Refused, tooFewFrames(*job.run.part, frames));
    return {};
}

namespace {

// The bake of a probed ocean, every stage after the probe.
BakeEnd bakeProbed(BakeContext& ctx) {
    const BakeJob& job = ctx.job;
    const BakeStreams& streams = ctx.streams;
    std::string error;
    FrameSelection selection;
    if (std::optional<std::string> refused = selectFrames(job.frames, ctx.probe.loopTime, selection))
        return ended(BakeOutcome::FramesRefused, *refused);
    // The plan takes over the selection, and from here on the frames are read from the context.
    ctx.plan = planOf(job, std::move(selection), ctx.probe.gridCells);
    ctx.workers = workerCount(job.run, ctx.frameCount());
    const std::optional<PartOf>& part = job.run.part;
    // Must precede framesOfPart below, which is then asked only for splits with at least one frame
    // per part.
    if (part && std::size_t(part->count) > ctx.frameCount())
        return ended(BakeOutcome::Refused, tooFewFrames(*part, ctx.frameCount()));
    // A part needs workers for its own frames only: 16 wanted for a span of 10 frames become 10.
    if (part) ctx.workers = workerCount(job.run, framesOfPart(ctx.frameCount(), *part).size());

    // One worker must fit into what one process may have; the workers together
    // into the machine and the control group, or fewer of them run.
    const BakePlan& plan = ctx.plan;
    const std::uint64_t perWorker =
        estimateBake(plan.gridCells, plan.selection, plan.formats, plan.uv, plan.exrPixel, plan.digits).workerMemory;
    if (std::optional<std::string> refused = cli::checkGridMemory(plan.gridCells, perWorker))
        return ended(BakeOutcome::Failed, *refused);
    const cli::MemoryRoom room = cli::roomForProcesses();
    // The limit lowers the worker count and does not refuse the job: 8 workers of 3 GiB with room
    // for 10 GiB become 3. At least one stays, since a single worker has passed the check above.
    const bool memoryBound = std::uint64_t(ctx.workers) * perWorker > room.bytes;
    if (memoryBound) ctx.workers = int(std::max<std::uint64_t>(1, room.bytes / perWorker));
    // A first summary for all the ways below. Those that find or measure a scale afterwards make
    // it again.
    summarize(ctx);

    // Comes before any of the ways that open the folder, so a dry run neither locks nor changes
    // it.
    if (job.run.dryRun) {
        printDryRun(streams.out, job, ctx.plan, ctx.probe.gridCells, ctx.workers, memoryBound);
        BakeMotion motion;
        if (!sampleMotion(ctx, motion, error)) return ended(BakeOutcome::Failed, error);
        warnIfStill(ctx, motion);
        return {};
    }
    // The order settles combined options: a part asked to resume goes to runPart, which looks at
    // the resume setting itself, and runResume is left for whole bakes.
    if (job.run.gather) return runGather(ctx);
    if (part) return runPart(ctx, *part);
    if (job.run.resume) return runResume(ctx);
    return runWhole(ctx);
}

}  // namespace

BakeEnd runBakeJob(const BakeJob& job, const BakeStreams& streams) {
    BakeContext ctx(job, streams);
    std::string error;
    if (!probeOcean(job.source, ctx.probe, error)) return ended(BakeOutcome::Failed, error);
    // Begins after the probe because the message needs the grid size found there. The context
    // lives outside the block, so it is still valid in the handler.
    try {
        return bakeProbed(ctx);
    } catch (const std::bad_alloc&) {
        // Beyond the estimate, in this process: the caches' temporaries went
        // with the stack.
        return ended(BakeOutcome::Failed, cli::gridDoesNotFit(ctx.probe.gridCells));
    }
}

}  // namespace pelagon::bake
