/*
 * Reads the options that describe a bake into a BakeJob in two steps around the parse.
 * addBakeOptions binds each option to a field of the job, or to a text or number in BakeArguments
 * when it can only be judged later. finishBakeOptions then checks those and moves them into the
 * job, so it must run after a successful parse and before the job is used.
 */
#include "tools/pelagon/BakeOptions.h"

#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/cli/FoamOptions.h"
#include "tools/cli/Numbers.h"
#include "tools/cli/OceanSource.h"

#ifndef PELAGON_VERSION
#  error "PELAGON_VERSION must be defined by the build"
#endif

namespace pelagon::tool {

using namespace pelagon::cli;
using namespace pelagon::bake;

void addBakeOptions(OptionParser& options, BakeArguments& a) {
    BakeJob& job = a.job;
    addOceanOptions(options, job.source);
    options.text("--frames", a.framesText);
    options.flag("--loop", job.frames.loop);
    // The lambdas run during the parse, after this function has returned. Capturing job by
    // reference is sound because it refers to a.job, so the arguments must outlive the parse. Each
    // returns an error text, or nothing when the value was taken.
    options.value("--fps", [&job](std::string_view text) -> std::optional<std::string> {
        std::optional<double> v = parseDouble(text);
        // Written as !(v > 0) rather than v <= 0 so that NaN is refused as well.
        if (!v || !(*v > 0.0)) return "expected a positive number of frames per second, got " + quote(text);
        job.frames.fps = *v;
        return std::nullopt;
    });
    options.text("--out", job.output.folder);
    options.value("--format", [&job](std::string_view text) { return parseFormats(text, job.output.formats); });
    options.value("--uv", [&job](std::string_view text) { return parseUvMode(text, job.output.uv); });
    options.text("--exr-type", a.exrType);
    options.text("--exr-compression", a.exrCompression);
    options.real("--png-scale", a.pngScale);
    addFoamOptions(options, job.output.foam);
    options.flag("--quiet", a.quiet);
    // How a part keeps its vertices: farm submit hands it to every part.
    options.flag("--point-stores", job.run.pointStores);
    options.flag("--unshared-locks", job.run.unsharedLocks);
}

// Returns at the first error, which may leave the job half filled; a caller must not run it then.
std::optional<std::string> finishBakeOptions(const OptionParser& options, BakeArguments& a) {
    BakeJob& job = a.job;
    if (std::optional<std::string> error = checkOceanOptions(options, job.source)) return error;
    // The default goes through the same parser as a given list, and only when the option is
    // absent, so "--format png" does not also write exr.
    if (!options.given("--format")) parseFormats("exr", job.output.formats);
    // Only half changes the job; float keeps the pixel type it started with.
    if (a.exrType == "half") job.output.exrPixel = formats::ExrPixel::Half;
    else if (a.exrType != "float") return "--exr-type: expected float or half, got " + quote(a.exrType);
    if (std::optional<formats::ExrCompression> c = formats::parseExrCompression(a.exrCompression))
        job.output.exrCompression = *c;
    else
        return "--exr-compression: expected none, rle, zips, zip or piz, got " + quote(a.exrCompression);
    // Stored only when given: an empty pngScale means that the scale is measured from the whole
    // bake, which runBake refuses for a part.
    if (options.given("--png-scale")) {
        if (!(a.pngScale > 0.0)) return std::string("--png-scale: expected a positive number of object units");
        job.output.pngScale = float(a.pngScale);
    }
    // Exactly one source of frames passes these two checks.
    if (job.frames.loop && !a.framesText.empty()) return std::string("--loop: not with --frames (the loop sets the frames)");
    if (!job.frames.loop && a.framesText.empty()) return std::string("give the frames: --frames A-B, or --loop");
    // For a loop, first and last are not set here, since the frames follow from the loop time and
    // fps.
    if (!job.frames.loop) {
        if (std::optional<std::string> error = parseFrameRange(a.framesText, job.frames.first, job.frames.last))
            return "--frames: " + *error;
    }
    job.run.progress = !a.quiet;
    job.version = PELAGON_VERSION;
    return std::nullopt;
}

// At the default 30 fps a frame is 4800 / 30 = 160 ticks, so frame 10 is at tick 1600. A loop time
// of 10 s gives round(10 * 30) = 300 frames, 0 to 299; frame 300 would repeat frame 0.
std::string bakeFramesUsage() {
    return "frames (one of --frames and --loop):\n"
           "  --frames A-B           frames A to B (0 <= A <= B), frame F at the tick\n"
           "                         nearest F * 4800 / fps; \"A\" alone for one frame\n"
           "  --loop                 one loop period: round(loopTime * fps) frames from 0,\n"
           "                         the frame at the period not written again; the loop\n"
           "                         time must be a whole number of frames (within 1e-4)\n"
           "  --fps R                frames per second (default 30)\n";
}

// For the maps mode with N = 128, vertex (0, 0) gets u = 0.5 / 128 = 0.00390625 and v = 1 -
// 0.00390625 = 0.99609375, the centre of the top left texel.
std::string bakeOutputUsage() {
    return "output:\n"
           "  --out DIR              the folder, made when missing (default bake)\n"
           "  --format LIST          comma-separated choice of " + formatNameList() + "\n"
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
           PELAGON_FOAM_OPTIONS_USAGE;
}

}  // namespace pelagon::tool
