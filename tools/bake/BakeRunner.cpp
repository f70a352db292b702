#include "tools/bake/BakeRunner.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "host/Scene.h"
#include "io/Sha256.h"
#include "io/SyncedRecord.h"
#include "tools/bake/BakeEstimate.h"
#include "tools/bake/BakePlan.h"
#include "tools/bake/BakeSidecar.h"
#include "tools/bake/PointCacheFiles.h"
#include "tools/bake/ProgressBar.h"
#include "tools/bake/WorkerPool.h"
#include "tools/cli/MemoryCheck.h"
#include "tools/cli/OceanSession.h"
#include "tools/cli/OptionParser.h"
#include "tools/cli/ParameterValues.h"

namespace pelagon::bake {

namespace {

// What the bake takes from the ocean before any frame.
struct OceanProbe {
    float loopTime = 0.0f;
    host::SceneObject record;
    int gridCells = 0;
};

bool probeOcean(const cli::OceanSource& source, OceanProbe& probe, std::string& error) {
    cli::OceanSession session;
    SimpleObject* ocean = cli::makeOcean(session, source, error);
    if (!ocean) return false;
    probe.loopTime = cli::readParameters(ocean->pblock, 0).loopTime;
    if (!host::CaptureObject(ocean, probe.record, error)) return false;
    probe.gridCells = cli::OceanSession::gridSize(ocean, 0);
    return true;
}

std::optional<std::string> selectFrames(const FrameRequest& request, float loopTime, FrameSelection& selection) {
    return request.loop ? selectLoop(loopTime, request.fps, selection)
                        : selectRange(request.first, request.last, request.fps, selection);
}

int workerCount(const RunSettings& run, std::size_t frames) {
    int wanted = run.workers;
    if (wanted == 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        wanted = cores == 0 ? 1 : int(cores);
    }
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
    return plan;
}

// The folder, and no sidecar of an earlier bake in it: that one describes files
// this bake replaces, so it goes first, and a bake that fails midway leaves no
// record that the files no longer match.
bool prepareFolder(const BakePlan& plan, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(plan.outDir, made);
    if (made) {
        error = "cannot make the folder " + cli::quote(plan.outDir) + ": " + made.message();
        return false;
    }
    std::error_code removed;
    std::filesystem::remove(plan.outputPath(kSidecarName), removed);
    if (removed) {
        error = "cannot remove the earlier " + cli::quote(plan.outputPath(kSidecarName)) + ": " + removed.message();
        return false;
    }
    return true;
}

// The largest |component| of the displacement over every frame, for the PNG
// scale; 1 for a flat sea.
bool measureScale(const BakePlan& plan, int workers, ProgressBar& progress, float& scale, std::string& error) {
    float largest = 0.0f;
    progress.start("measuring", plan.selection.frames.size());
    const bool ok = runPass(plan, BakePass::Measure, workers, [&](const FrameResult& r) {
        largest = std::max(largest, r.largestDisplacement);
        progress.step();
    }, error);
    progress.finish();
    scale = largest > 0.0f ? largest : 1.0f;
    return ok;
}

// The sidecar's list: the files frame by frame, then the bake's own.
void listOutputs(const BakePlan& plan, const std::vector<FrameResult>& results, BakeSummary& summary,
                 std::vector<SidecarOutput>& shared) {
    for (const FrameResult& r : results) {
        if (r.hasResidual) summary.loopResidual = r.residual;
        const int frame = plan.selection.frames[std::size_t(r.index)].number;
        for (const OutputRecord& out : r.outputs) {
            const OutputRow& row = outputRow(out.kind);
            SidecarOutput entry;
            entry.file = frameOutputName(out.kind, frame, plan.digits);
            entry.format = row.format;
            entry.holds = row.holds;
            if (row.perFrame) entry.frame = frame;
            entry.bytes = out.bytes;
            entry.sha256 = io::toHex(out.digest.data(), out.digest.size());
            (row.perFrame ? summary.outputs : shared).push_back(entry);
        }
    }
}

// The bake of a probed ocean, every stage after the probe.
BakeOutcome bakeProbed(const BakeJob& job, const OceanProbe& probe, std::FILE* out, std::FILE* err,
                       std::string& error) {
    FrameSelection selection;
    if (std::optional<std::string> refused = selectFrames(job.frames, probe.loopTime, selection)) {
        error = *refused;
        return BakeOutcome::FramesRefused;
    }
    BakePlan plan = planOf(job, std::move(selection), probe.gridCells);
    const std::size_t frames = plan.selection.frames.size();
    int workers = workerCount(job.run, frames);

    // One worker must fit into what one process may have; the workers together
    // into the machine and the control group, or fewer of them run.
    const std::uint64_t perWorker =
        estimateBake(plan.gridCells, plan.selection, plan.formats, plan.uv, plan.exrPixel, plan.digits).workerMemory;
    if (std::optional<std::string> refused = cli::checkGridMemory(plan.gridCells, perWorker)) {
        error = *refused;
        return BakeOutcome::Failed;
    }
    const cli::MemoryRoom room = cli::roomForProcesses();
    const bool memoryBound = std::uint64_t(workers) * perWorker > room.bytes;
    if (memoryBound) workers = int(std::max<std::uint64_t>(1, room.bytes / perWorker));

    if (job.run.dryRun) {
        printDryRun(out, job, plan, probe.gridCells, workers, memoryBound);
        return BakeOutcome::Done;
    }

    if (!prepareFolder(plan, error)) return BakeOutcome::Failed;
    PointCacheFiles caches;
    if (!caches.open(plan, (probe.gridCells + 1) * (probe.gridCells + 1), error)) return BakeOutcome::Failed;

    ProgressBar progress(err, job.run.progress && isTerminal(err));
    if (plan.formats.png) {
        if (job.output.pngScale) {
            plan.displacementScale = *job.output.pngScale;
        } else if (!measureScale(plan, workers, progress, plan.displacementScale, error)) {
            return BakeOutcome::Failed;
        }
    }

    std::vector<FrameResult> results(frames);
    progress.start("baking", frames);
    const bool baked = runPass(plan, BakePass::Bake, workers, [&](const FrameResult& r) {
        results[std::size_t(r.index)] = r;
        progress.step();
    }, error);
    progress.finish();
    if (!baked) return BakeOutcome::Failed;

    BakeSummary summary;
    summary.version = job.version;
    summary.oceanOptions = cli::describeOcean(job.source);
    summary.ocean = probe.record;
    summary.gridCells = probe.gridCells;
    summary.selection = plan.selection;
    summary.fps = job.frames.fps;
    summary.loopTime = probe.loopTime;
    summary.formats = plan.formats;
    summary.uv = plan.uv;
    summary.foam = plan.foam;
    summary.exrPixel = plan.exrPixel;
    summary.exrCompression = plan.exrCompression;
    summary.displacementScale = plan.displacementScale;
    std::vector<SidecarOutput> shared;
    listOutputs(plan, results, summary, shared);
    if (!caches.finish(shared, error)) return BakeOutcome::Failed;
    summary.outputs.insert(summary.outputs.end(), shared.begin(), shared.end());
    // The frames' files were renamed into place without a sync each: they reach
    // the disk together, before the sidecar that lists them.
    std::vector<std::string> listed;
    for (const SidecarOutput& o : summary.outputs) listed.push_back(plan.outputPath(o.file));
    if (!io::WriteRecordAfter(listed, plan.outputPath(kSidecarName), sidecarText(summary), error))
        return BakeOutcome::Failed;
    return BakeOutcome::Done;
}

}  // namespace

BakeOutcome runBakeJob(const BakeJob& job, std::FILE* out, std::FILE* err, std::string& error) {
    OceanProbe probe;
    if (!probeOcean(job.source, probe, error)) return BakeOutcome::Failed;
    try {
        return bakeProbed(job, probe, out, err, error);
    } catch (const std::bad_alloc&) {
        // Beyond the estimate, in this process: the caches' temporaries went
        // with the stack.
        error = cli::gridDoesNotFit(probe.gridCells);
        return BakeOutcome::Failed;
    }
}

}  // namespace pelagon::bake
