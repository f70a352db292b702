#include "tools/pelagon/BakeCommand.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "host/Scene.h"
#include "io/AtomicFile.h"
#include "io/Sha256.h"
#include "tools/bake/BakeEstimate.h"
#include "tools/bake/BakeFrames.h"
#include "tools/bake/BakeJob.h"
#include "tools/bake/BakeOutputs.h"
#include "tools/bake/BakeSidecar.h"
#include "tools/bake/ProgressBar.h"
#include "tools/bake/WorkerPool.h"
#include "tools/cli/FoamOptions.h"
#include "tools/cli/Numbers.h"
#include "tools/cli/OceanSource.h"
#include "tools/cli/ParameterOptions.h"

#ifndef PELAGON_VERSION
#  error "PELAGON_VERSION must be defined by the build"
#endif

namespace pelagon::tool {

using namespace pelagon::cli;
using namespace pelagon::bake;
using pelagon::io::PresizedFile;
using pelagon::io::toHex;

const char* const bakeSummary = "bake frames of the ocean as mesh caches and tileable maps";

std::string bakeUsage() {
    return "usage: pelagon bake (--frames A-B | --loop) [options]\n"
           "\n"
           "Evaluates the ocean at a sequence of frames and writes them into a folder:\n"
           "  obj  ocean.FFFF.obj per frame (the file pelagon mesh writes for its tick)\n"
           "  pc2  ocean.pc2, a point cache of every vertex per frame, and ocean.obj, the\n"
           "       topology (the first frame's mesh)\n"
           "  mdd  ocean.mdd, likewise, and ocean.obj\n"
           "  exr  displacement.FFFF.exr (R, G, B = X displacement, height, Z displacement\n"
           "       in object units), normal.FFFF.exr (R, G, B = unit normal, Y up) and\n"
           "       foam.FFFF.exr (Y = foam 0 to 1): OpenEXR, ZIP compressed\n"
           "  png  the same maps as 16-bit PNG; value = offset + code / 65535 * range,\n"
           "       offset and range in each file's text and in the sidecar\n"
           "and bake.json, the sidecar: the ocean's parameters, the frames, the maps'\n"
           "layout and the SHA-256 of every file. Maps have one texel per grid cell:\n"
           "column i is cell i along X, row j cell j along Z. FFFF is the frame number,\n"
           "at least four digits. Every file is written whole or not at all.\n"
           "\n"
           "frames (one of --frames and --loop):\n"
           "  --frames A-B           frames A to B (0 <= A <= B), frame F at the tick\n"
           "                         nearest F * 4800 / fps; \"A\" alone for one frame\n"
           "  --loop                 one loop period: round(loopTime * fps) frames from 0,\n"
           "                         the frame at the period not written again; the loop\n"
           "                         time must be a whole number of frames (within 1e-4)\n"
           "  --fps R                frames per second (default 30)\n"
           "\n"
           "output:\n"
           "  --out DIR              the folder, made when missing (default bake)\n"
           "  --format LIST          comma-separated choice of obj, pc2, mdd, exr, png\n"
           "                         (default exr)\n"
           "  --exr-type T           float or half samples in EXR files (default float)\n"
           "  --png-scale S          PNG displacement codes span -S to S object units\n"
           "                         (default: the largest |component| of the whole bake)\n"
           PELAGON_FOAM_OPTIONS_USAGE
           "\n"
           "running:\n"
           "  --jobs N               worker processes (default: one per core); the files\n"
           "                         are the same for every N\n"
           "  --quiet                no progress bar (it is shown only on a terminal)\n"
           "  --dry-run              print the frames, files, memory and disk space the\n"
           "                         bake would take, and write nothing\n"
           "\n" + parameterOptionsUsage() + "\n" + oceanSourceUsage() +
           "\n"
           "exit status: 0 baked, 1 the ocean could not be made or a file not written,\n"
           "2 bad options, or a loop that cannot close on a frame\n";
}

namespace {

struct BakeOptions {
    OceanSource source;
    std::string framesText;
    bool loop = false;
    double fps = 30.0;
    std::string out = "bake";
    FormatSet formats;
    formats::ExrPixel exrPixel = formats::ExrPixel::Float;
    std::optional<float> pngScale;
    surface::FoamSettings foam;
    int jobs = 0;
    bool quiet = false;
    bool dryRun = false;
};

int defaultJobs() {
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

const char* formatOf(FrameOutput kind) {
    switch (kind) {
        case FrameOutput::Mesh:
        case FrameOutput::Topology: return "obj";
        case FrameOutput::ExrDisplacement:
        case FrameOutput::ExrNormal:
        case FrameOutput::ExrFoam: return "exr";
        default: return "png";
    }
}

const char* holdsOf(FrameOutput kind) {
    switch (kind) {
        case FrameOutput::Mesh: return "mesh";
        case FrameOutput::Topology: return "topology";
        case FrameOutput::ExrDisplacement:
        case FrameOutput::PngDisplacement: return "displacement";
        case FrameOutput::ExrNormal:
        case FrameOutput::PngNormal: return "normal";
        default: return "foam";
    }
}

void printPlan(std::FILE* out, const BakeOptions& o, const BakeJob& job, int gridCells, int workers) {
    const std::vector<BakeFrame>& frames = job.selection.frames;
    const std::string side = std::to_string(gridCells);
    std::fprintf(out, "ocean    %s\n", describeOcean(o.source).c_str());
    std::fprintf(out, "grid     %s x %s cells, %d vertices\n", side.c_str(), side.c_str(),
                 (gridCells + 1) * (gridCells + 1));
    std::fprintf(out, "frames   %d-%d, %zu frame%s at %s fps, ticks %d to %d%s\n", frames.front().number,
                 frames.back().number, frames.size(), frames.size() == 1 ? "" : "s",
                 formatShortest(float(o.fps)).c_str(), frames.front().tick, frames.back().tick,
                 job.selection.loop ? (", one loop period (frame " + std::to_string(frames.size()) + " at tick " +
                                       std::to_string(job.selection.closingTick) + " closes it)")
                                          .c_str()
                                    : "");
    BakeEstimate e = estimateBake(gridCells, job.selection, job.formats, job.exrPixel, job.digits);
    std::fprintf(out, "files    in %s:\n", o.out.c_str());
    for (const FileGroup& g : e.groups) {
        std::string names = g.files == 1 ? g.first : g.first + " ... " + g.last;
        std::string count = g.files == 1 ? "" : std::to_string(g.files) + " files, ";
        std::fprintf(out, "           %-50s %s%s%s\n", names.c_str(), count.c_str(), g.exact ? "" : "up to about ",
                     describeBytes(g.bytes).c_str());
    }
    const bool measures = job.formats.png && !o.pngScale;
    std::fprintf(out, "workers  %d process%s%s\n", workers, workers == 1 ? "" : "es",
                 measures ? "; two passes (the first measures the displacement for the PNG scale)" : "");
    std::fprintf(out, "memory   about %s (%d x %s)\n", describeBytes(e.workerMemory * std::uint64_t(workers)).c_str(),
                 workers, describeBytes(e.workerMemory).c_str());
    std::fprintf(out, "disk     up to about %s\n", describeBytes(e.disk).c_str());
}

}  // namespace

int runBake(Invocation& call) {
    BakeOptions o;
    std::string formatText = "exr", exrType = "float";
    double pngScale = 0.0;
    OptionParser options;
    addOceanOptions(options, o.source);
    options.text("--frames", o.framesText);
    options.flag("--loop", o.loop);
    options.value("--fps", [&o](std::string_view text) -> std::optional<std::string> {
        std::optional<double> v = parseDouble(text);
        if (!v || !(*v > 0.0)) return "expected a positive number of frames per second, got " + quote(text);
        o.fps = *v;
        return std::nullopt;
    });
    options.text("--out", o.out);
    options.value("--format", [&o](std::string_view text) { return parseFormats(text, o.formats); });
    options.text("--exr-type", exrType);
    options.real("--png-scale", pngScale);
    addFoamOptions(options, o.foam);
    options.integer("--jobs", o.jobs, 1, 4096);
    options.flag("--quiet", o.quiet);
    options.flag("--dry-run", o.dryRun);
    if (std::optional<int> done = call.parse(options)) return *done;
    if (std::optional<std::string> error = checkOceanOptions(options, o.source)) return call.usageError(*error);
    if (!options.given("--format")) parseFormats(formatText, o.formats);
    if (exrType == "half") o.exrPixel = formats::ExrPixel::Half;
    else if (exrType != "float") return call.usageError("--exr-type: expected float or half, got " + quote(exrType));
    if (options.given("--png-scale")) {
        if (!(pngScale > 0.0)) return call.usageError("--png-scale: expected a positive number of object units");
        o.pngScale = float(pngScale);
    }
    if (o.loop && !o.framesText.empty()) return call.usageError("--loop: not with --frames (the loop sets the frames)");
    if (!o.loop && o.framesText.empty()) return call.usageError("give the frames: --frames A-B, or --loop");
    int first = 0, last = 0;
    if (!o.loop) {
        if (std::optional<std::string> error = parseFrameRange(o.framesText, first, last))
            return call.usageError("--frames: " + *error);
    }
    if (o.jobs == 0) o.jobs = defaultJobs();

    // The ocean as the workers will make it: its grid, its loop time, its record.
    BakeJob job;
    job.source = o.source;
    job.meshComment = "pelagon mesh " + describeOcean(o.source);
    job.formats = o.formats;
    job.outDir = o.out;
    job.foam = o.foam;
    job.exrPixel = o.exrPixel;
    job.software = std::string("pelagon ") + PELAGON_VERSION;
    BakeSummary summary;
    float loopTime = 0.0f;
    int gridCells = 0;
    {
        OceanSession session;
        std::string error;
        SimpleObject* ocean = makeOcean(session, o.source, error);
        if (!ocean) return call.fail(error);
        loopTime = readParameters(ocean->pblock, 0).loopTime;
        if (!host::CaptureObject(ocean, summary.ocean, error)) return call.fail(error);
        gridCells = OceanSession::gridSize(ocean, 0);
    }
    std::optional<std::string> frameError =
        o.loop ? selectLoop(loopTime, o.fps, job.selection) : selectRange(first, last, o.fps, job.selection);
    if (frameError) return call.usageError((o.loop ? "--loop: " : "--frames: ") + *frameError);
    const std::vector<BakeFrame>& frames = job.selection.frames;
    job.digits = frameDigits(frames.back().number);
    const int workers = std::max(1, std::min(o.jobs, int(frames.size())));

    if (o.dryRun) {
        printPlan(call.out, o, job, gridCells, workers);
        return kExitSuccess;
    }

    std::error_code made;
    std::filesystem::create_directories(o.out, made);
    if (made) return call.fail("cannot make the folder " + quote(o.out) + ": " + made.message());
    // The sidecar of an earlier bake here describes files this one replaces: it
    // goes first, so a bake that fails midway leaves no record that the files
    // no longer match, and a folder with a bake.json is a complete bake.
    std::error_code removed;
    std::filesystem::remove(job.outputPath(kSidecarName), removed);
    if (removed)
        return call.fail("cannot remove the earlier " + quote(job.outputPath(kSidecarName)) + ": " + removed.message());

    // The point caches: every frame at its offset, so workers write their own.
    const std::int32_t points = (gridCells + 1) * (gridCells + 1);
    PresizedFile pc2, mdd;
    if (o.formats.pc2) {
        job.caches.push_back(
            {formats::pc2Layout(points, float(frames.front().number), 1.0f, std::int32_t(frames.size())), &pc2});
        if (!pc2.open(job.outputPath(kPc2Name), job.caches.back().layout.fileBytes()) ||
            !pc2.writeAt(0, formats::pointCacheHeader(job.caches.back().layout)))
            return call.fail(pc2.error());
    }
    if (o.formats.mdd) {
        std::vector<float> times;
        for (const BakeFrame& f : frames) times.push_back(float(double(f.tick) / double(TIME_TICKSPERSEC)));
        job.caches.push_back({formats::mddLayout(points, times), &mdd});
        if (!mdd.open(job.outputPath(kMddName), job.caches.back().layout.fileBytes()) ||
            !mdd.writeAt(0, formats::pointCacheHeader(job.caches.back().layout)))
            return call.fail(mdd.error());
    }

    ProgressBar progress(call.err, !o.quiet && isTerminal(call.err));
    std::string error;
    if (o.formats.png) {
        if (o.pngScale) {
            job.displacementScale = *o.pngScale;
        } else {
            float largest = 0.0f;
            progress.start("measuring", frames.size());
            bool ok = runPass(job, BakePass::Measure, workers, [&](const FrameResult& r) {
                largest = std::max(largest, r.largestDisplacement);
                progress.step();
            }, error);
            progress.finish();
            if (!ok) return call.fail(error);
            job.displacementScale = largest > 0.0f ? largest : 1.0f;
        }
    }

    std::vector<FrameResult> results(frames.size());
    progress.start("baking", frames.size());
    bool ok = runPass(job, BakePass::Bake, workers, [&](const FrameResult& r) {
        results[std::size_t(r.index)] = r;
        progress.step();
    }, error);
    progress.finish();
    if (!ok) return call.fail(error);

    // The sidecar lists the files frame by frame, then the shared ones.
    summary.version = PELAGON_VERSION;
    summary.oceanOptions = describeOcean(o.source);
    summary.gridCells = gridCells;
    summary.selection = job.selection;
    summary.fps = o.fps;
    summary.loopTime = loopTime;
    summary.formats = o.formats;
    summary.foam = o.foam;
    summary.exrPixel = o.exrPixel;
    summary.displacementScale = job.displacementScale;
    std::vector<SidecarOutput> shared;
    for (const FrameResult& r : results) {
        if (r.hasResidual) summary.loopResidual = r.residual;
        for (const OutputRecord& out : r.outputs) {
            SidecarOutput entry;
            entry.file = frameOutputName(out.kind, frames[std::size_t(r.index)].number, job.digits);
            entry.format = formatOf(out.kind);
            entry.holds = holdsOf(out.kind);
            if (out.kind != FrameOutput::Topology) entry.frame = frames[std::size_t(r.index)].number;
            entry.bytes = out.bytes;
            entry.sha256 = toHex(out.digest.data(), out.digest.size());
            (out.kind == FrameOutput::Topology ? shared : summary.outputs).push_back(entry);
        }
    }
    auto finishCache = [&](PresizedFile& file, const char* name, const char* format) -> bool {
        std::string digest = file.digest();
        if (digest.empty() || !file.commit()) return false;
        shared.push_back({name, format, "pointCache", std::nullopt, file.size(), digest});
        return true;
    };
    if (o.formats.pc2 && !finishCache(pc2, kPc2Name, "pc2")) return call.fail(pc2.error());
    if (o.formats.mdd && !finishCache(mdd, kMddName, "mdd")) return call.fail(mdd.error());
    summary.outputs.insert(summary.outputs.end(), shared.begin(), shared.end());
    if (!io::WriteFileAtomically(job.outputPath(kSidecarName), sidecarText(summary), error)) return call.fail(error);
    return kExitSuccess;
}

}  // namespace pelagon::tool
