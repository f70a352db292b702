/*
 * Checks how the bake's surface maps become image data, from the code of a single sample up to
 * whole EXR and PNG images. A PngEncoding's offset and range turn a value into a 16-bit code, and
 * pngEncoding picks that pair for each kind of map. The last test runs a tiny hand-written field
 * through computeMaps, then through both image builders, so expected samples can be worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/bake/job/MapImages.h"

using namespace pelagon::bake;
using namespace pelagon::surface;

// code = round((value - offset) / range * 65535), clamped; value = offset +
// code / 65535 * range.
TEST(MapImages, SixteenBitCodes) {
    const PngEncoding e{-50.0f, 100.0f};
    struct Case {
        double value;
        std::uint16_t code;
    };
    // One code step is 100 / 65535, about 0.0015. The last value lies 0.49 of a step below the
    // top, so it scales to 65534.51 and still rounds to 65535.
    const Case cases[] = {
        {-50.0, 0},     {50.0, 65535},   {0.0, 32768},  // 32767.5 rounds up
        {-51.0, 0},     {1e30, 65535},   {-1e30, 0},    {std::nan(""), 0},
        {-50.0 + 100.0 / 65535, 1},      {50.0 - 100.0 / 65535 * 0.49, 65535},
    };
    for (Case c : cases) EXPECT_EQ(encodeSample(c.value, e), c.code) << c.value;
    // With a range of 0 the formula would divide 0 by 0, so this case needs an answer of its own.
    EXPECT_EQ(encodeSample(3.0, PngEncoding{3.0f, 0.0f}), 0);  // no range

    std::mt19937 random(5);
    std::uniform_real_distribution<double> inside(-50.0, 50.0);
    for (int k = 0; k < 1000; ++k) {
        const double v = inside(random);
        const double back = -50.0 + encodeSample(v, e) / 65535.0 * 100.0;
        // Rounding to the nearest code moves a value by at most half a step; 1e-12 allows for
        // error in the double arithmetic.
        ASSERT_LE(std::fabs(back - v), 0.5 * 100.0 / 65535 + 1e-12) << v;
    }
}

TEST(MapImages, EncodingsOfTheMaps) {
    EXPECT_EQ(pngEncoding(MapKind::Displacement, 12.5f).offset, -12.5f);
    EXPECT_EQ(pngEncoding(MapKind::Displacement, 12.5f).range, 25.0f);
    EXPECT_EQ(pngEncoding(MapKind::Normal, 12.5f).offset, -1.0f);
    EXPECT_EQ(pngEncoding(MapKind::Normal, 12.5f).range, 2.0f);
    EXPECT_EQ(pngEncoding(MapKind::Foam, 12.5f).offset, 0.0f);
    EXPECT_EQ(pngEncoding(MapKind::Foam, 12.5f).range, 1.0f);
}

// Channels point into the interleaved maps: R, G, B three floats apart, foam's Y one.
TEST(MapImages, ChannelsOfTheImages) {
    SurfaceFields fields;
    fields.n = 2;
    fields.cellSize = 400.0f;
    fields.displacement = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    SurfaceMaps maps;
    computeMaps(fields, FoamSettings{}, maps);
    const ImageLabels labels{"pelagon test", 7, 1120};

    pelagon::formats::ExrImage exr = exrOfMap(MapKind::Displacement, fields, maps, pelagon::formats::ExrPixel::Half,
                                              pelagon::formats::ExrCompression::Piz, labels);
    ASSERT_EQ(exr.channels.size(), 3u);
    EXPECT_EQ(exr.channels[1].name, "G");
    // Texel (1, 1) of a 2 x 2 grid has index 3. G starts at float 1, and 3 texels of stride 3 lead
    // to float 10, which holds 11.
    EXPECT_EQ(exr.channels[1].data[exr.channels[1].stride * 3], 11.0f);  // height of texel (1, 1)
    EXPECT_EQ(exr.width, 2);
    EXPECT_EQ(exr.pixel, pelagon::formats::ExrPixel::Half);
    EXPECT_EQ(exr.compression, pelagon::formats::ExrCompression::Piz);
    pelagon::formats::ExrImage foam = exrOfMap(MapKind::Foam, fields, maps, pelagon::formats::ExrPixel::Float,
                                               pelagon::formats::ExrCompression::Zip, labels);
    ASSERT_EQ(foam.channels.size(), 1u);
    EXPECT_EQ(foam.channels[0].name, "Y");
    // Compares addresses, not contents: the image borrows the foam samples, so maps must outlive
    // it.
    EXPECT_EQ(foam.channels[0].data, maps.foam.data());

    pelagon::formats::PngImage png;
    pngOfMap(MapKind::Displacement, fields, maps, pngEncoding(MapKind::Displacement, 12.0f), labels, png);
    EXPECT_EQ(png.channels, 3);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(png.deflate, pelagon::formats::PngDeflate::UpRuns);
    ASSERT_EQ(png.samples16.size(), 12u);
    EXPECT_EQ(png.samples16[11], 65535);  // 12 is the top of -12 ... 12
    // (1 + 12) / 24 * 65535 is 35498.1, so the code is 35498.
    EXPECT_EQ(png.samples16[0], encodeSample(1.0, PngEncoding{-12.0f, 24.0f}));
}
