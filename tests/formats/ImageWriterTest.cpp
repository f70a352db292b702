// OpenEXR and PNG files read back by the libraries themselves: sizes, row order,
// channel names and types, compression, text, and the samples.
#include <gtest/gtest.h>

#include <ImfThreading.h>
#include <half.h>

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/formats/ImageReaders.h"
#include "tests/formats/StringSink.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/PngWriter.h"

using namespace pelagon::formats;
using namespace pelagon::testing;

namespace {

// A 5 x 3 image whose texels all differ, interleaved three to a texel, with
// values that half cannot hold exactly and a negative zero: its lines do not
// shrink, so ZIP and ZIPS store them as packed.
std::vector<float> interleaved() {
    std::vector<float> data;
    for (int t = 0; t < 15; ++t) {
        // Texel 0 is (-7, -0, 0) and texel 1 about (-5.9, 0.333, 123.456). The largest value, 14 *
        // 14 * 123.456, is about 24197, below half's maximum of 65504, so the half files stay
        // finite.
        data.push_back(float(t) * 1.1f - 7.0f);
        data.push_back(t == 0 ? -0.0f : 1.0f / float(t + 2));
        data.push_back(float(t * t) * 123.456f);
    }
    return data;
}

// 96 x 70 texels of smooth waves, three to a texel: five blocks of 16 lines,
// the last one partial, that deflate well.
std::vector<float> waves() {
    std::vector<float> data(3 * 96 * 70);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::sin(float(i) * 0.37f) * 50.0f;
    return data;
}

ExrImage sampleExr(const std::vector<float>& data, ExrPixel pixel) {
    ExrImage image;
    image.width = 5;
    image.height = 3;
    image.pixel = pixel;
    image.channels = {{"R", data.data(), 3}, {"G", data.data() + 1, 3}, {"B", data.data() + 2, 3}};
    image.attributes = {{"pelagonMap", std::string("displacement")},
                        {"software", std::string("pelagon test")},
                        {"pelagonFrame", 7},
                        {"pelagonTicks", -1120},
                        {"framesPerSecond", ExrRational{2997, 100}}};
    return image;
}

ExrImage wavesExr(const std::vector<float>& data, ExrPixel pixel) {
    ExrImage image = sampleExr(data, pixel);
    image.width = 96;
    image.height = 70;
    return image;
}

struct Compression {
    ExrCompression ours;
    Imf::Compression library;
};
constexpr Compression kCompressions[] = {{ExrCompression::None, Imf::NO_COMPRESSION},
                                         {ExrCompression::Rle, Imf::RLE_COMPRESSION},
                                         {ExrCompression::Zips, Imf::ZIPS_COMPRESSION},
                                         {ExrCompression::Zip, Imf::ZIP_COMPRESSION},
                                         {ExrCompression::Piz, Imf::PIZ_COMPRESSION}};

// Every channel of read is the image's data, as stored (half: rounded once).
void expectPixels(const ExrContents& read, const std::vector<float>& data, const ExrImage& image,
                  const std::string& what) {
    const char* names[] = {"R", "G", "B"};
    const std::size_t texels = std::size_t(image.width) * std::size_t(image.height);
    ASSERT_EQ(read.width, image.width) << what;
    ASSERT_EQ(read.height, image.height) << what;
    for (int k = 0; k < 3; ++k) {
        const auto it = read.channels.find(names[k]);
        ASSERT_NE(it, read.channels.end()) << what << ", " << names[k];
        ASSERT_EQ(it->second.size(), texels) << what;
        for (std::size_t t = 0; t < texels; ++t) {
            const float stored = data[3 * t + std::size_t(k)];
            const float expected = image.pixel == ExrPixel::Half ? float(half(stored)) : stored;
            // Texel t is x = t % width on row t / width, row 0 the top line.
            const float got = it->second[t];
            ASSERT_TRUE(std::signbit(got) == std::signbit(expected) && got == expected)
                << what << ", " << names[k] << " texel " << t << ": " << got << " for " << expected;
        }
    }
}

}  // namespace

// Every compression and both pixel types, on an image whose lines are stored as
// packed and on one of five blocks that deflate (the last one partial), read
// back by OpenEXR's C++ library: sizes, compression, channel types, the three
// kinds of attributes and every sample.
TEST(ExrWriter, EveryCompressionReadsBackWithTheNamesTypesAndValues) {
    const std::vector<float> small = interleaved(), large = waves();
    struct Case {
        ExrPixel pixel;
        Imf::PixelType type;
    };
    for (const Compression& compression : kCompressions) {
        for (Case c : {Case{ExrPixel::Float, Imf::FLOAT}, Case{ExrPixel::Half, Imf::HALF}}) {
            for (bool big : {false, true}) {
                const std::string what = std::string(exrCompressionName(compression.ours)) +
                                         (c.pixel == ExrPixel::Half ? " half" : " float") + (big ? " 96x70" : " 5x3");
                StringSink sink;
                std::string error;
                ExrImage image = big ? wavesExr(large, c.pixel) : sampleExr(small, c.pixel);
                image.compression = compression.ours;
                ASSERT_TRUE(writeExr(sink, image, error)) << error;
                ExrContents read = readExr(sink.text);
                ASSERT_EQ(read.error, "") << what;
                EXPECT_EQ(read.compression, compression.library) << what;
                EXPECT_EQ(read.text["pelagonMap"], "displacement");
                EXPECT_EQ(read.text["software"], "pelagon test");
                EXPECT_EQ(read.integers["pelagonFrame"], 7);
                EXPECT_EQ(read.integers["pelagonTicks"], -1120);
                EXPECT_EQ(read.rationals["framesPerSecond"].n, 2997);
                EXPECT_EQ(read.rationals["framesPerSecond"].d, 100u);
                ASSERT_EQ(read.channels.size(), 3u);
                for (const char* name : {"R", "G", "B"}) EXPECT_EQ(read.types[name], c.type) << what;
                expectPixels(read, big ? large : small, image, what);
            }
        }
    }
}

// Every deflate level gives a file of the same pixels, smaller as the level
// rises from the fastest to the default of zlib's scale.
TEST(ExrWriter, ZipLevelsHoldTheSamePixels) {
    const std::vector<float> data = waves();
    std::size_t fastest = 0, sixth = 0;
    for (ExrCompression compression : {ExrCompression::Zip, ExrCompression::Zips}) {
        for (int level : {1, 4, 6, 12}) {
            ExrImage image = wavesExr(data, ExrPixel::Half);
            image.compression = compression;
            image.zipLevel = level;
            StringSink sink;
            std::string error;
            ASSERT_TRUE(writeExr(sink, image, error)) << error;
            const std::string what = std::string(exrCompressionName(compression)) + " level " + std::to_string(level);
            ExrContents read = readExr(sink.text);
            ASSERT_EQ(read.error, "") << what;
            expectPixels(read, data, image, what);
            if (compression == ExrCompression::Zip && level == 1) fastest = sink.text.size();
            if (compression == ExrCompression::Zip && level == 6) sixth = sink.text.size();
        }
    }
    EXPECT_LT(sixth, fastest);
}

// The rates a bake is given, as the rational of framesPerSecond.
TEST(ExrWriter, FrameRatesAsRationals) {
    struct Case {
        double rate;
        ExrRational rational;
    };
    const Case cases[] = {
        {30.0, {30, 1}},           {24.0, {24, 1}},           {29.97, {2997, 100}},   {30000.0 / 1001.0, {30000, 1001}},
        {24000.0 / 1001.0, {24000, 1001}}, {12.5, {25, 2}},   {0.5, {1, 2}},          {1.0 / 3.0, {1, 3}},
        {1000.0, {1000, 1}},       {59.94, {2997, 50}},
    };
    for (const Case& c : cases) {
        const ExrRational r = exrRational(c.rate);
        EXPECT_EQ(r, c.rational) << c.rate << ": " << r.numerator << "/" << r.denominator;
    }
}

// Every name the writer gives must parse back to the same value.
TEST(ExrWriter, CompressionNames) {
    for (ExrCompression c : {ExrCompression::None, ExrCompression::Rle, ExrCompression::Zips, ExrCompression::Zip,
                             ExrCompression::Piz})
        EXPECT_EQ(parseExrCompression(exrCompressionName(c)), c) << exrCompressionName(c);
    // Parsing has to match exactly: no empty name, capitals or trailing space. The last three are
    // OpenEXR compressions that the parser must turn down.
    for (const char* name : {"", "ZIP", "zip ", "b44", "dwaa", "pxr24"}) EXPECT_EQ(parseExrCompression(name), std::nullopt) << name;
}

// Blocks packed and compressed on the library's thread pool give the same file
// as in one thread (with more threads than blocks, and fewer), and an encoder
// kept from one image to the next (its buffers larger than the next file, its
// deflaters at another level) gives each the bytes of a fresh one.
TEST(ExrWriter, ThreadsAndAKeptEncoderGiveTheSameBytes) {
    const std::vector<float> big = waves(), small = interleaved();
    ExrImage large = wavesExr(big, ExrPixel::Float);
    for (const Compression& compression : kCompressions) {
        large.compression = compression.ours;
        StringSink alone;
        std::string error;
        ASSERT_TRUE(writeExr(alone, large, error)) << error;
        for (int threads : {2, 8}) {
            Imf::setGlobalThreadCount(threads);
            StringSink threaded;
            const bool written = writeExr(threaded, large, error);
            Imf::setGlobalThreadCount(0);
            ASSERT_TRUE(written) << error;
            EXPECT_EQ(threaded.text, alone.text) << exrCompressionName(compression.ours) << ", " << threads << " threads";
        }
    }
    ExrEncoder kept;
    for (ExrPixel pixel : {ExrPixel::Float, ExrPixel::Half}) {
        ExrImage first = large, second = sampleExr(small, pixel), third = wavesExr(big, pixel);
        first.pixel = pixel;
        first.compression = ExrCompression::Zip;
        third.zipLevel = 6;
        StringSink fresh, freshThird, a, b, c;
        std::string error;
        ASSERT_TRUE(writeExr(fresh, second, error)) << error;
        ASSERT_TRUE(writeExr(freshThird, third, error)) << error;
        ASSERT_TRUE(kept.write(a, first, error)) << error;
        ASSERT_TRUE(kept.write(b, second, error)) << error;
        ASSERT_TRUE(kept.write(c, third, error)) << error;
        EXPECT_EQ(b.text, fresh.text);
        EXPECT_EQ(c.text, freshThird.text);
    }
}

// A one-channel image; a sink that fails; images the library refuses, each a
// one-line error and no bytes.
TEST(ExrWriter, OneChannelImageAndRefusals) {
    std::vector<float> foam = {0.0f, 0.25f, 1.0f, 0.5f};
    ExrImage image;
    image.width = image.height = 2;
    image.channels = {{"Y", foam.data(), 1}};
    StringSink sink;
    std::string error;
    ASSERT_TRUE(writeExr(sink, image, error)) << error;
    ExrContents read = readExr(sink.text);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.channels["Y"], foam);

    FailingSink full(10);
    EXPECT_FALSE(writeExr(full, image, error));
    EXPECT_EQ(error, "the EXR bytes could not be written");

    struct Refusal {
        const char* what;
        ExrImage image;
    };
    ExrImage twice = image, unnamed = image, empty = image;
    twice.channels.push_back({"Y", foam.data(), 1});
    unnamed.channels[0].name = "";
    empty.width = 0;
    for (const Refusal& r : {Refusal{"a channel twice", twice}, Refusal{"an unnamed channel", unnamed},
                             Refusal{"no texels", empty}}) {
        StringSink refused;
        error.clear();
        EXPECT_FALSE(writeExr(refused, r.image, error)) << r.what;
        EXPECT_EQ(error.rfind("OpenEXR: ", 0), 0u) << r.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << r.what << ": " << error;
        EXPECT_EQ(refused.text, "") << r.what;
    }
}

// OpenEXR's own tools read the files: exrheader lists the header with the
// attributes' types, and exrmaketiled reads every block (through the C++
// library's decoders) into a tiled copy that holds the same pixels. Skipped
// where the tools (Debian's openexr) are not installed.
TEST(ExrWriter, OpenExrToolsReadTheFiles) {
    if (std::system("command -v exrheader >/dev/null && command -v exrmaketiled >/dev/null") != 0)
        GTEST_SKIP() << "OpenEXR's tools exrheader and exrmaketiled are not installed (Debian's openexr)";
    std::string folder = (std::filesystem::temp_directory_path() / "pelagon-exr-tools-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::vector<float> data = waves();
    for (const Compression& compression : kCompressions) {
        for (ExrPixel pixel : {ExrPixel::Float, ExrPixel::Half}) {
            const std::string what =
                std::string(exrCompressionName(compression.ours)) + (pixel == ExrPixel::Half ? "-half" : "-float");
            ExrImage image = wavesExr(data, pixel);
            image.compression = compression.ours;
            StringSink sink;
            std::string error;
            ASSERT_TRUE(writeExr(sink, image, error)) << error;
            const std::string file = folder + "/" + what + ".exr", tiled = folder + "/" + what + "-tiled.exr",
                              listing = folder + "/" + what + ".txt";
            {
                std::ofstream out(file, std::ios::binary);
                out << sink.text;
            }
            ASSERT_EQ(std::system(("exrheader '" + file + "' >'" + listing + "' 2>&1").c_str()), 0) << what;
            std::ifstream in(listing);
            const std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const char* line : {"pelagonFrame (type int): 7", "pelagonTicks (type int): -1120",
                                     "framesPerSecond (type rational): 2997/100", "software (type string): \"pelagon test\""})
                EXPECT_NE(header.find(line), std::string::npos) << what << ": no \"" << line << "\" in\n" << header;
            ASSERT_EQ(std::system(("exrmaketiled '" + file + "' '" + tiled + "' >/dev/null 2>&1").c_str()), 0) << what;
            std::ifstream copy(tiled, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
            ExrContents read = readExr(bytes);
            ASSERT_EQ(read.error, "") << what;
            expectPixels(read, data, image, what + " through exrmaketiled");
        }
    }
    std::filesystem::remove_all(folder);
}

// Runs grey and RGB through both deflate modes, which may differ in the bytes they write but not
// in the samples read back.
TEST(PngWriter, SixteenBitRgbAndGreyReadBackSampleForSample) {
    struct Case {
        int channels;
        PngDeflate deflate;
    };
    for (Case c : {Case{1, PngDeflate::Adaptive}, Case{3, PngDeflate::Adaptive}, Case{1, PngDeflate::UpRuns},
                   Case{3, PngDeflate::UpRuns}}) {
        const int channels = c.channels;
        PngImage image;
        image.deflate = c.deflate;
        image.width = 7;
        image.height = 4;
        image.channels = channels;
        image.bitDepth = 16;
        // The values run through both bytes, so swapped ones would show: sample 2 is 4955, 0x135B,
        // which would read as 0x5B13. The remainder keeps them in range: sample 27 is 66880 -
        // 65536 = 1344.
        for (int i = 0; i < 7 * 4 * channels; ++i) image.samples16.push_back(std::uint16_t((i * 2477 + 1) % 65536));
        // Both ends of the range are set by hand. They look the same with their bytes swapped, so
        // the byte order rests on the other samples.
        image.samples16[0] = 0;
        image.samples16[1] = 65535;
        image.text = {{"Software", "pelagon test"}, {"pelagon:offset", "-1"}, {"pelagon:range", "2"}};
        StringSink sink;
        std::string error;
        ASSERT_TRUE(writePng(sink, image, error)) << error;
        PngContents read = readPng(sink.text);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.width, 7);
        EXPECT_EQ(read.height, 4);
        EXPECT_EQ(read.bitDepth, 16);
        EXPECT_EQ(read.colourType, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY);
        // The sizes must agree before the loop indexes both vectors: 28 samples for grey and 84
        // for RGB.
        ASSERT_EQ(read.samples.size(), image.samples16.size());
        for (std::size_t i = 0; i < read.samples.size(); ++i) ASSERT_EQ(read.samples[i], image.samples16[i]) << i;
        EXPECT_EQ(read.text["Software"], "pelagon test");
        EXPECT_EQ(read.text["pelagon:offset"], "-1");
        EXPECT_EQ(read.text["pelagon:range"], "2");
    }
}

TEST(PngWriter, EightBitRgbAndRefusals) {
    PngImage image;
    image.width = 3;
    image.height = 2;
    image.channels = 3;
    image.bitDepth = 8;
    // 3 * 2 texels of 3 channels make 18 samples, and the last, 17 * 14 = 238, still fits in a
    // byte.
    for (int i = 0; i < 18; ++i) image.samples8.push_back(std::uint8_t(i * 14));
    StringSink sink;
    std::string error;
    ASSERT_TRUE(writePng(sink, image, error)) << error;
    PngContents read = readPng(sink.text);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.bitDepth, 8);
    // The reader widens samples to 32 bits, so the source is widened as well before comparing.
    EXPECT_EQ(std::vector<std::uint32_t>(image.samples8.begin(), image.samples8.end()), read.samples);

    // Each case changes one thing in a copy of the image that was just written successfully, so a
    // refusal can be put down to that change.
    struct Bad {
        const char* what;
        void (*spoil)(PngImage&);
    };
    const Bad bad[] = {
        {"too few samples", [](PngImage& i) { i.samples8.pop_back(); }},
        {"two channels", [](PngImage& i) { i.channels = 2; }},
        {"12 bits", [](PngImage& i) { i.bitDepth = 12; }},
        {"no width", [](PngImage& i) { i.width = 0; }},
        {"compression 10", [](PngImage& i) { i.compression = 10; }},
    };
    for (const Bad& b : bad) {
        PngImage spoilt = image;
        b.spoil(spoilt);
        // A refusal must come before the first byte: the sink has to stay empty, not hold the
        // start of a file.
        StringSink out;
        EXPECT_FALSE(writePng(out, spoilt, error)) << b.what;
        EXPECT_TRUE(out.text.empty()) << b.what;
    }
    // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so 20 are too few. error may still
    // hold the last refusal, so the test looks for the text of a failed write, not just for any
    // text.
    FailingSink full(20);
    EXPECT_FALSE(writePng(full, image, error));
    EXPECT_NE(error.find("could not be written"), std::string::npos) << error;
}
