/*
 * Renders an evaluated ocean mesh as an RGB picture, or as a grey height image, and writes it as
 * PNG. Options, their combinations and the output name are checked before the evaluation, which
 * also receives a memory estimate that depends on the chosen kind of image. The mesh is then
 * turned into surface fields, the fields into one complete image in memory, and that image into a
 * file that is committed last.
 */
#include "tools/pelagon/PreviewCommand.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "io/AtomicFile.h"
#include "io/FileNames.h"
#include "io/SpecialTarget.h"
#include "tools/cli/FoamOptions.h"
#include "tools/ocean/MemoryCheck.h"
#include "tools/cli/OceanSource.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/cli/TimeOptions.h"
#include "tools/formats/PngWriter.h"
#include "tools/render/Heightmap.h"
#include "tools/render/PreviewRenderer.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

#ifndef PELAGON_VERSION
#  error "PELAGON_VERSION must be defined by the build"
#endif

namespace pelagon::tool {

using namespace pelagon::cli;

const char* const previewSummary = "render a picture of the ocean at one time as PNG";

// The --tile range given here is repeated by hand in runPreview, as is the default file name;
// change both together.
std::string previewUsage() {
    return "usage: pelagon preview [options]\n"
           "\n"
           "Evaluates the ocean at one host time and renders it in software: K x K copies\n"
           "of the surface side by side in perspective, the sky reflected by Fresnel's\n"
           "law, the sun's highlight and the foam map. The copies join without seams, as\n"
           "the surface tiles. --heightmap writes the height instead: a grey 16-bit image,\n"
           "one pixel per grid cell, height = offset + code / 65535 * range with offset\n"
           "and range in the file's text chunks.\n"
           "\n"
           "output:\n"
           "  --out FILE             the PNG file (default ocean.png), a name ending in .png\n"
           "                         (or a device or FIFO); written whole or not at all\n"
           "  --width W              picture width in pixels (default 1024)\n"
           "  --height H             picture height in pixels (default 576)\n"
           "  --tile K               K x K copies of the surface, K from 1 to 16 (default 1)\n"
           "  --heightmap            write the grey height image instead of the picture\n"
           PELAGON_FOAM_OPTIONS_USAGE
           "\n" + oceanOptionsUsage() + "\n" PELAGON_TIME_OPTIONS_USAGE
           "\n"
           "exit status: 0 written, 1 the ocean could not be made or the file not written,\n"
           "2 bad options\n";
}

namespace {

// A file's name must say PNG: one ending in ".png" in any case. A device or a
// FIFO at the path (NUL on Windows), or a folder (refused when written), goes
// by no name.
std::optional<std::string> checkPngName(const std::string& out) {
    // The error_code overload reports a failed lookup without throwing. A path that does not exist
    // yet is the usual case and falls through to the name check below.
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(io::FsPath(out), failed);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return std::nullopt;
    if (io::NamesDevice(out)) return std::nullopt;
    std::string extension = io::PathText(io::FsPath(out).extension());
    // "Sea.PNG" gives ".PNG", lowered to ".png" and accepted, while "sea.png.bak" gives ".bak" and
    // is refused. The cast to unsigned char is needed because std::tolower is undefined for
    // negative values, which bytes of non-ASCII names can be where char is signed.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") return std::nullopt;
    return "--out: a preview is written as PNG; give a name ending in .png, got " + quote(out);
}

// The picture or the grey image of the mesh, into out.
int writePreview(Invocation& call, const Mesh& mesh, const OceanSource& source, TimeValue ticks,
                 const std::string& out, const render::PreviewSettings& settings, bool heightmap,
                 const surface::FoamSettings& foam) {
    // Both kinds of image are made from these fields, so a mesh that cannot be read as a grid ends
    // the command before any output file is opened.
    surface::SurfaceFields fields;
    if (!surface::fieldsFromMesh(mesh, fields)) return call.fail("the plug-in's mesh is not an ocean grid");

    const std::string software = std::string("pelagon ") + PELAGON_VERSION;
    formats::PngImage image;
    if (heightmap) {
        // The size of this image follows from the grid and the tile count, so settings.width and
        // settings.height are not used here, and no surface maps are computed.
        image = render::heightmapImage(fields, settings.tiles, software);
    } else {
        surface::SurfaceMaps maps;
        surface::computeMaps(fields, foam, maps);
        image.width = settings.width;
        image.height = settings.height;
        image.channels = 3;
        image.bitDepth = 8;
        image.compression = 9;  // a picture to keep and show: small beats fast
        image.samples8 = render::renderPreview(fields, maps, settings);
        // The resolved tick count is recorded, whichever way the time was given, together with the
        // ocean's description and the tile count.
        image.text = {{"Software", software},
                      {"Comment", "pelagon preview " + describeOcean(source) + " --ticks " + std::to_string(ticks) +
                                      " --tile " + std::to_string(settings.tiles)}};
    }
    io::AtomicFile file;
    std::string why;
    // Opening comes after the image is finished, so running out of memory while rendering happens
    // before the output is touched.
    if (!file.open(out)) return call.fail(file.error());
    // Two sources can explain a failure: the file itself, or the encoder through why. The file's
    // own error wins when there is one; otherwise the encoder's reason is shown after the output
    // name.
    if (!formats::writePng(file, image, why) || !file.commit())
        return call.fail(!file.error().empty() ? file.error() : out + ": " + why);
    return kExitSuccess;
}

}  // namespace

// Checks run from cheap to costly: parsing, ocean options, option combinations, output name and
// time, then the evaluation and the image. Those before the evaluation end as usage errors, the
// later ones as failures.
int runPreview(Invocation& call) {
    OceanSource source;
    TimeOptions time;
    std::string out = "ocean.png";
    render::PreviewSettings settings;
    bool heightmap = false;
    surface::FoamSettings foam;
    OptionParser options;
    addOceanOptions(options, source);
    addTimeOptions(options, time);
    options.text("--out", out);
    options.integer("--width", settings.width, 16, 8192);
    options.integer("--height", settings.height, 16, 8192);
    options.integer("--tile", settings.tiles, 1, 16);
    options.flag("--heightmap", heightmap);
    addFoamOptions(options, foam);
    if (std::optional<int> done = call.parse(options)) return *done;
    if (std::optional<std::string> error = checkOceanOptions(options, source)) return call.usageError(*error);
    // This asks whether the option was given, not what it holds, so even a --width equal to the
    // default is refused. --tile stays allowed because it also sets how often the height image
    // repeats.
    if (heightmap && (options.given("--width") || options.given("--height")))
        return call.usageError("--heightmap: the height image has one pixel per grid cell; no --width or --height");
    if (std::optional<std::string> error = checkPngName(out)) return call.usageError(*error);
    TimeValue ticks = 0;
    if (std::optional<std::string> error = resolveTicks(time, ticks)) return call.usageError(*error);

    // Besides the object: the fields, and the maps and the samples of the
    // picture (depth, colour, coverage: 17 bytes each, 2 x 2 a pixel), or the
    // grey image of N * K pixels a side; the PNG encoder's buffer as large as
    // the image.
    auto bytesForGrid = [&](int n) -> std::uint64_t {
        // Widening to 64 bits before multiplying keeps the products from overflowing int.
        const std::uint64_t texels = std::uint64_t(n) * std::uint64_t(n);
        if (heightmap) {
            const std::uint64_t side = std::uint64_t(n) * std::uint64_t(settings.tiles);
            // Two bytes per grey pixel, counted twice for image and encoder. With n = 256 and 2
            // tiles, side is 512, so this last term is 1,048,576 bytes, and the 12 bytes per texel
            // add 786,432.
            return oceanObjectBytes(n) + 12 * texels + 2 * (2 * side * side);
        }
        const std::uint64_t pixels = std::uint64_t(settings.width) * std::uint64_t(settings.height);
        // The tile count does not enter, since it leaves the number of pixels unchanged. At 1024 x
        // 576 there are 589,824 pixels: the samples take 40,108,032 bytes, and the RGB image with
        // its encoder buffer 3,538,944, on top of the parts that grow with the grid.
        return oceanObjectBytes(n) + surfaceBytes(n) + 4 * pixels * 17 + 2 * (3 * pixels);
    };
    OceanSession session;
    std::string error;
    // The estimate reads settings and heightmap by reference, so it must be handed over after
    // parsing has set them.
    const Mesh* mesh = evaluateOcean(session, source, ticks, bytesForGrid, error);
    if (!mesh) return call.fail(error);
    try {
        return writePreview(call, *mesh, source, ticks, out, settings, heightmap, foam);
    } catch (const std::bad_alloc&) {
        // The estimate fell short of what the allocator would give: the same line.
        return call.fail(gridDoesNotFit(surface::gridOfMesh(*mesh)));
    }
}

}  // namespace pelagon::tool
