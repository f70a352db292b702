// pelagon preview: the picture, the tiles that join, and the grey height image.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/bake/BakeRun.h"
#include "tests/bake/EngineFields.h"
#include "tests/formats/ImageReaders.h"
#include "tools/pelagon/PreviewCommand.h"
#include "tools/render/PreviewRenderer.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

using namespace pelagon::testing;
using pelagon::cli::ParameterValues;

namespace {

CommandRun runPreview(std::vector<std::string> args) {
    static const pelagon::cli::Subcommand preview = {"preview", pelagon::tool::previewSummary,
                                                     pelagon::tool::previewUsage, pelagon::tool::runPreview};
    return runSubcommand(preview, std::move(args));
}

class Preview : public ScratchTest {};

}  // namespace

TEST_F(Preview, WritesAnRgbPictureOfTheAskedSize) {
    const std::string out = folder("sea.png");
    CommandRun run = runPreview({"--grid-subs", "4", "--width", "96", "--height", "54", "--time", "2", "--out", out});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    PngContents png = readPng(readFile(out));
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.width, 96);
    EXPECT_EQ(png.height, 54);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_NE(png.text["Comment"].find("--ticks 9600 --tile 1"), std::string::npos) << png.text["Comment"];
    // Sky at the top, sea at the bottom: bluer and darker.
    const std::uint32_t* top = &png.samples[3 * 48];
    const std::uint32_t* bottom = &png.samples[3 * (48 + 53 * 96)];
    EXPECT_GT(top[0] + top[1] + top[2], bottom[0] + bottom[1] + bottom[2]);
    EXPECT_GT(bottom[2], bottom[0]);
}

// K x K copies drawn from the same fields meet exactly: where the tiles are in
// view (the middle of the lower half of the picture, which the seams between
// copies cross) every sample is covered, with no crack of sky between copies.
TEST_F(Preview, TilesJoinWithoutCracks) {
    ParameterValues values;
    values.gridSubs = 5;
    values.chopSize = 900.0f;  // strongly displaced edges
    pelagon::surface::SurfaceFields fields;
    ASSERT_TRUE(pelagon::surface::fieldsFromMesh(pluginMesh(values, 3000), fields));
    pelagon::surface::SurfaceMaps maps;
    pelagon::surface::computeMaps(fields, {}, maps);
    for (int tiles : {1, 3}) {
        std::vector<std::uint8_t> coverage;
        pelagon::render::PreviewSettings settings;
        settings.width = 320;
        settings.height = 180;
        settings.tiles = tiles;
        settings.coverage = &coverage;
        std::vector<std::uint8_t> image = pelagon::render::renderPreview(fields, maps, settings);
        ASSERT_EQ(image.size(), 320u * 180 * 3);
        for (int y = 90; y < 180; ++y)
            for (int x = 80; x < 240; ++x)
                ASSERT_EQ(coverage[std::size_t(x + y * 320)], 4) << tiles << " tiles, pixel " << x << "," << y;
        EXPECT_LT(coverage[160], 4) << "the sky shows above the far edge";
    }
}

// Vertices a hostile block can give: one just in front of the eye and far to
// the side (projected some 10^11 samples away), one a million units high, one
// at NaN. The triangles around them are clipped to the picture in floating
// point before any index is taken; the rest of the sea and the sky stay.
TEST_F(Preview, VerticesFarOutsideThePictureAreClippedBeforeIndexing) {
    ParameterValues values;
    values.gridSubs = 3;
    pelagon::surface::SurfaceFields fields;
    ASSERT_TRUE(pelagon::surface::fieldsFromMesh(pluginMesh(values, 0), fields));
    pelagon::surface::SurfaceMaps maps;
    pelagon::surface::computeMaps(fields, {}, maps);
    pelagon::render::PreviewSettings settings;
    settings.width = 64;
    settings.height = 36;
    const std::vector<std::uint8_t> plain = pelagon::render::renderPreview(fields, maps, settings);
    // The eye is at (400, 176, -160); texel (1, 1) sits at (100, h, 100).
    auto texel = [&](int i, int j) { return &fields.displacement[3 * std::size_t(i + j * fields.n)]; };
    float* nearEye = texel(1, 1);
    nearEye[0] = 300.0f + 1e6f;
    nearEye[1] = 176.0f;
    nearEye[2] = -260.0f + 1e-3f;
    texel(4, 4)[1] = 1e6f;
    texel(6, 2)[1] = std::nanf("");
    const std::vector<std::uint8_t> hostile = pelagon::render::renderPreview(fields, maps, settings);
    ASSERT_EQ(hostile.size(), plain.size());
    for (int x : {0, 31, 63}) {
        const std::size_t at = 3 * std::size_t(x);
        EXPECT_EQ(std::vector<std::uint8_t>(hostile.begin() + at, hostile.begin() + at + 3),
                  std::vector<std::uint8_t>(plain.begin() + at, plain.begin() + at + 3))
            << "the sky at the top, column " << x;
    }
}

// The grey image: one pixel per cell, K x K copies, 16 bits, and codes that
// decode with the recorded offset and range to the heights.
TEST_F(Preview, HeightmapHoldsTheHeights) {
    const std::string out = folder("height.png");
    ParameterValues values;
    values.gridSubs = 4;
    CommandRun run = runPreview({"--grid-subs", "4", "--ticks", "480", "--heightmap", "--tile", "2", "--out", out});
    ASSERT_EQ(run.code, 0) << run.err;
    PngContents png = readPng(readFile(out));
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, 32);
    ASSERT_EQ(png.height, 32);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
    const double offset = std::stod(png.text["pelagon:offset"]), range = std::stod(png.text["pelagon:range"]);
    const EngineFields engine = engineFields(values, 480);
    std::uint32_t lowest = 65535, highest = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t code = png.samples[std::size_t(x + y * 32)];
            ASSERT_EQ(code, png.samples[std::size_t(x % 16 + (y % 16) * 32)]) << x << "," << y;  // copies
            const double height = offset + code / 65535.0 * range;
            ASSERT_NEAR(height, engine.height[std::size_t(x % 16 + (y % 16) * 16)], 0.5 * range / 65535 + 1e-4);
            lowest = std::min(lowest, code);
            highest = std::max(highest, code);
        }
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 65535u);
}

TEST_F(Preview, OptionsThatDoNotGoTogether) {
    const std::string out = folder("never.png");
    struct Case {
        std::vector<std::string> args;
        const char* starts;
    };
    const Case cases[] = {
        {{"--heightmap", "--width", "100"}, "--heightmap:"},
        {{"--tile", "0"}, "--tile:"},
        {{"--tile", "17"}, "--tile:"},
        {{"--width", "8"}, "--width:"},
        {{"--fps", "24"}, "--fps:"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--grid-subs", "2", "--out", out});
        CommandRun run = runPreview(args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_EQ(run.err.rfind(std::string("pelagon preview: ") + c.starts, 0), 0u) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
