#include "tools/pelagon/BakeCommand.h"

#include <optional>
#include <string>

#include "tools/bake/BakeFrames.h"
#include "tools/bake/BakeJob.h"
#include "tools/bake/BakeOutputs.h"
#include "tools/bake/BakeRunner.h"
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

const char* const bakeSummary = "bake frames of the ocean as mesh caches and tileable maps";

std::string bakeUsage() {
    return "usage: pelagon bake (--frames A-B | --loop) [options]\n"
           "\n"
           "Evaluates the ocean at a sequence of frames and writes them into a folder:\n"
           "  obj  ocean.FFFF.obj per frame, the mesh with texture coordinates (--uv)\n"
           "  pc2  ocean.pc2, a point cache of every vertex per frame, and ocean.obj, the\n"
           "       topology (the first frame's mesh)\n"
           "  mdd  ocean.mdd, likewise, and ocean.obj\n"
           "  exr  displacement.FFFF.exr (R, G, B = X displacement, height, Z displacement\n"
           "       in object units), normal.FFFF.exr (R, G, B = unit normal, Y up) and\n"
           "       foam.FFFF.exr (Y = foam 0 to 1): OpenEXR, lossless compression\n"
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
           "  --uv MODE              the OBJ files' texture coordinates (default maps):\n"
           "                         maps: vertex (a, b) at the centre of its texel of\n"
           "                         the maps, u = (a + 0.5) / N, v = 1 - (b + 0.5) / N\n"
           "                         (v up from the image's bottom row); object: the\n"
           "                         plug-in's own; none: the file pelagon mesh writes\n"
           "  --exr-type T           float or half samples in EXR files (default float)\n"
           "  --exr-compression C    none, rle, zips, zip or piz, all lossless (default\n"
           "                         zip); float maps barely compress, half maps do\n"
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
           "\n" + oceanOptionsUsage() +
           "\n"
           "exit status: 0 baked, 1 the ocean could not be made or a file not written,\n"
           "2 bad options, or a loop that cannot close on a frame\n";
}

int runBake(Invocation& call) {
    BakeJob job;
    std::string framesText, formatText = "exr", exrType = "float", exrCompression = "zip";
    double pngScale = 0.0;
    OptionParser options;
    addOceanOptions(options, job.source);
    options.text("--frames", framesText);
    options.flag("--loop", job.frames.loop);
    options.value("--fps", [&job](std::string_view text) -> std::optional<std::string> {
        std::optional<double> v = parseDouble(text);
        if (!v || !(*v > 0.0)) return "expected a positive number of frames per second, got " + quote(text);
        job.frames.fps = *v;
        return std::nullopt;
    });
    options.text("--out", job.output.folder);
    options.value("--format", [&job](std::string_view text) { return parseFormats(text, job.output.formats); });
    options.value("--uv", [&job](std::string_view text) { return parseUvMode(text, job.output.uv); });
    options.text("--exr-type", exrType);
    options.text("--exr-compression", exrCompression);
    options.real("--png-scale", pngScale);
    addFoamOptions(options, job.output.foam);
    options.integer("--jobs", job.run.workers, 1, 4096);
    bool quiet = false;
    options.flag("--quiet", quiet);
    options.flag("--dry-run", job.run.dryRun);
    if (std::optional<int> done = call.parse(options)) return *done;
    if (std::optional<std::string> error = checkOceanOptions(options, job.source)) return call.usageError(*error);
    if (!options.given("--format")) parseFormats(formatText, job.output.formats);
    if (exrType == "half") job.output.exrPixel = formats::ExrPixel::Half;
    else if (exrType != "float") return call.usageError("--exr-type: expected float or half, got " + quote(exrType));
    if (std::optional<formats::ExrCompression> c = formats::parseExrCompression(exrCompression)) {
        job.output.exrCompression = *c;
    } else {
        return call.usageError("--exr-compression: expected none, rle, zips, zip or piz, got " + quote(exrCompression));
    }
    if (options.given("--png-scale")) {
        if (!(pngScale > 0.0)) return call.usageError("--png-scale: expected a positive number of object units");
        job.output.pngScale = float(pngScale);
    }
    if (job.frames.loop && !framesText.empty())
        return call.usageError("--loop: not with --frames (the loop sets the frames)");
    if (!job.frames.loop && framesText.empty()) return call.usageError("give the frames: --frames A-B, or --loop");
    if (!job.frames.loop) {
        if (std::optional<std::string> error = parseFrameRange(framesText, job.frames.first, job.frames.last))
            return call.usageError("--frames: " + *error);
    }
    job.run.progress = !quiet;
    job.version = PELAGON_VERSION;

    std::string error;
    switch (runBakeJob(job, call.out, call.err, error)) {
        case BakeOutcome::Done: return kExitSuccess;
        case BakeOutcome::FramesRefused: return call.usageError((job.frames.loop ? "--loop: " : "--frames: ") + error);
        case BakeOutcome::Failed: break;
    }
    return call.fail(error);
}

}  // namespace pelagon::tool
