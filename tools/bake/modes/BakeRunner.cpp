#include "tools/bake/modes/BakeRunner.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "host/Scene.h"
#include "tools/bake/modes/BakeEstimate.h"
#include "tools/bake/folder/BakeFolder.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/bake/workers/ExrThreads.h"
#include "tools/bake/job/StopSignals.h"
#include "tools/bake/workers/WorkerPool.h"
#include "tools/ocean/MemoryCheck.h"
#include "tools/ocean/OceanSession.h"
#include "tools/ocean/ParameterValues.h"

namespace pelagon::bake {
namespace {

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

std::optional<std::string> selectFrames(const FrameRequest& request, float loopTime, FrameSelection& selection) {
    return request.loop ? selectLoop(loopTime, request.fps, selection)
                        : selectRange(request.first, request.last, request.fps, selection);
}

int workerCount(const RunSettings& run, std::size_t frames) {
    // By default the CPUs this process may run on (what a farm task is given),
    // not the machine's.
    const int wanted = run.workers == 0 ? usableCpus() : run.workers;
    return std::max(1, std::min(wanted, int(frames)));
}

BakePlan planOf(const BakeJob& job, FrameSelection selection, int gridCells) {
    BakePlan plan;
    plan.source = job.source;
    plan.meshComment = "pelagon mesh " + cli::describeOcean(job.source);
    plan.selection = std::move(selection);
    plan.formats = job.output.formats;
    plan.uv = job.output.uv;
    plan.gridCells = gridCells;
    plan.outDir = job.output.folder;
    plan.digits = frameDigits(plan.selection.frames.back().number);
    plan.foam = job.output.foam;
    plan.exrPixel = job.output.exrPixel;
    plan.exrCompression = job.output.exrCompression;
    plan.software = "pelagon " + job.version;
    plan.fps = job.frames.fps;
    if (job.output.pngScale) plan.displacementScale = *job.output.pngScale;
    return plan;
}

std::string tooFewFrames(PartOf part, std::size_t frames) {
    return "--part " + part.text() + ": the bake has " + std::to_string(frames) + " frame" + (frames == 1 ? "" : "s") +
           ", fewer than its parts";
}

// A stop by a signal settled while the run still holds the folder: the
// temporaries go (all of them for a writer that holds the folder alone, the
// part's own for a part; none once the lock is lost, when they may be another
// bake's), and its line says how to go on.
BakeEnd settled(const BakeContext& ctx, BakeEnd end) {
    if (end.outcome != BakeOutcome::Stopped) return end;
    std::string lost;
    if (ctx.plan.lock && lockStillHeld(ctx.plan.lock, lost)) {
        if (ctx.stopPart)
            removePartTemporaries(ctx.plan, *ctx.stopPart, framesOfPart(ctx.frameCount(), *ctx.stopPart));
        else
            removeStaleTemporaries(ctx.plan.outDir);
    }
    const int signal = end.signal != 0 ? end.signal : StopSignals::received();
    return {BakeOutcome::Stopped, std::string("stopped by ") + signalName(signal) + "; " + ctx.stopHint, signal, {}};
}

}  // namespace

std::string summaryLine(const std::string& label, const BakeTally& tally, double seconds) {
    char text[256];
    const double rate = double(tally.frames) / std::max(seconds, 1e-3);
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

BakeEnd checkBakeJob(const BakeJob& job, std::size_t& frames) {
    OceanProbe probe;
    std::string error;
    if (!probeOcean(job.source, probe, error)) return failed(error);
    FrameSelection selection;
    if (std::optional<std::string> refused = selectFrames(job.frames, probe.loopTime, selection))
        return ended(BakeOutcome::FramesRefused, *refused);
    frames = selection.frames.size();
    if (job.run.part && std::size_t(job.run.part->count) > frames)
        return ended(BakeOutcome::Refused, tooFewFrames(*job.run.part, frames));
    return {};
}

namespace {

// The bake of a probed ocean, every stage after the probe.
BakeEnd bakeProbed(BakeContext& ctx) {
    const BakeJob& job = ctx.job;
    FrameSelection selection;
    if (std::optional<std::string> refused = selectFrames(job.frames, ctx.probe.loopTime, selection))
        return ended(BakeOutcome::FramesRefused, *refused);
    ctx.plan = planOf(job, std::move(selection), ctx.probe.gridCells);
    ctx.workers = workerCount(job.run, ctx.frameCount());
    const std::optional<PartOf>& part = job.run.part;
    if (part && std::size_t(part->count) > ctx.frameCount())
        return ended(BakeOutcome::Refused, tooFewFrames(*part, ctx.frameCount()));
    if (part) ctx.workers = workerCount(job.run, framesOfPart(ctx.frameCount(), *part).size());

    // One worker must fit into what one process may have; the workers together
    // into the machine and the control group, or fewer of them run.
    const BakePlan& plan = ctx.plan;
    const std::uint64_t perWorker =
        estimateBake(plan.gridCells, plan.selection, plan.formats, plan.uv, plan.exrPixel, plan.digits).workerMemory;
    if (std::optional<std::string> refused = cli::checkGridMemory(plan.gridCells, perWorker))
        return failed(*refused);
    const cli::MemoryRoom room = cli::roomForProcesses();
    const bool memoryBound = std::uint64_t(ctx.workers) * perWorker > room.bytes;
    if (memoryBound) ctx.workers = int(std::max<std::uint64_t>(1, room.bytes / perWorker));
    summarize(ctx);
    // Before the dry run's report and before the folder, its lock or a point
    // store is made.
    if (std::optional<std::string> refused = folderCannotHold(ctx.plan, part ? part->count : 1))
        return failed(*refused);

    if (job.run.dryRun) return runDryRun(ctx, memoryBound);
    // Before the folder is made or held; a gather writes only the point caches
    // and the sidecar.
    if (job.run.spaceCheck && !job.run.gather) {
        const DiskRoom disk = diskRoomFor(job, plan);
        if (!disk.fits()) return failed(diskRefusal(disk));
    }
    if (job.run.gather) return runGather(ctx);
    if (part) return runPart(ctx, *part);
    if (job.run.resume) return runResume(ctx);
    return runWhole(ctx);
}

}  // namespace

BakeEnd runBakeJob(const BakeJob& job, const BakeStreams& streams) {
    BakeContext ctx(job, streams);
    std::string error;
    if (!probeOcean(job.source, ctx.probe, error)) return failed(error);
    try {
        return settled(ctx, bakeProbed(ctx));
    } catch (const std::bad_alloc&) {
        // Beyond the estimate, in this process: the caches' temporaries went
        // with the stack.
        return failed(cli::gridDoesNotFit(ctx.probe.gridCells));
    }
}

}  // namespace pelagon::bake
