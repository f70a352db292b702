// OpenEXR and PNG files read back by the libraries themselves: sizes, row order,
// channel names and types, compression, text, and the samples.
#include <gtest/gtest.h>

#include <ImfThreading.h>
#include <half.h>

#include <cmath>
#include <cstdint>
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
// values that half cannot hold exactly and a negative zero.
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

// Describes the interleaved floats as three channels that start one float apart and step by 3, so
// G of texel t is data[3 * t + 1]. The channels get pointers without a length, so data must
// outlive the image and hold three floats for every texel of its final size.
ExrImage sampleExr(const std::vector<float>& data, ExrPixel pixel) {
    ExrImage image;
    image.width = 5;
    image.height = 3;
    image.pixel = pixel;
    image.channels = {{"R", data.data(), 3}, {"G", data.data() + 1, 3}, {"B", data.data() + 2, 3}};
    image.attributes = {{"pelagonMap", "displacement"}, {"software", "pelagon test"}};
    return image;
}

}  // namespace

// Writes ten files, five compressions by two pixel types, and checks each against what OpenEXR
// itself reads back.
TEST(ExrWriter, EveryCompressionReadsBackWithTheNamesTypesAndValues) {
    const std::vector<float> data = interleaved();
    struct Case {
        ExrPixel pixel;
        Imf::PixelType type;
    };
    struct Compression {
        ExrCompression ours;
        Imf::Compression library;
    };
    // All five are lossless, which is why the samples below can be compared for equality and not
    // within a tolerance.
    const Compression compressions[] = {{ExrCompression::None, Imf::NO_COMPRESSION},
                                        {ExrCompression::Rle, Imf::RLE_COMPRESSION},
                                        {ExrCompression::Zips, Imf::ZIPS_COMPRESSION},
                                        {ExrCompression::Zip, Imf::ZIP_COMPRESSION},
                                        {ExrCompression::Piz, Imf::PIZ_COMPRESSION}};
    for (const Compression& compression : compressions) {
        for (Case c : {Case{ExrPixel::Float, Imf::FLOAT}, Case{ExrPixel::Half, Imf::HALF}}) {
            // Names the combination in failure messages, since the same checks run for each of
            // them.
            const std::string what = std::string(exrCompressionName(compression.ours)) +
                                     (c.pixel == ExrPixel::Half ? " half" : " float");
            StringSink sink;
            std::string error;
            ExrImage image = sampleExr(data, c.pixel);
            image.compression = compression.ours;
            // A failed write or read ends the test here, as the comparisons below would have
            // nothing meaningful to look at.
            ASSERT_TRUE(writeExr(sink, image, error)) << error;
            ExrContents read = readExr(sink.text);
            ASSERT_EQ(read.error, "") << what;
            EXPECT_EQ(read.width, 5);
            EXPECT_EQ(read.height, 3);
            EXPECT_EQ(read.compression, compression.library) << what;
            EXPECT_EQ(read.text["pelagonMap"], "displacement");
            EXPECT_EQ(read.text["software"], "pelagon test");
            ASSERT_EQ(read.channels.size(), 3u);
            // The order matters: k is both the index of the name and the channel's offset within a
            // texel.
            const char* names[] = {"R", "G", "B"};
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(read.types[names[k]], c.type);
                const std::vector<float>& got = read.channels[names[k]];
                for (int t = 0; t < 15; ++t) {
                    // The readers return one plane per channel while the source is interleaved.
                    // Texel 7 of G is got[7] and data[22].
                    const float stored = data[std::size_t(3 * t + k)];
                    // A half file is expected to hold the value as the library's own conversion
                    // rounds it. The sign is compared apart from the value because -0.0f == 0.0f,
                    // so equality alone would miss a lost sign in G of texel 0.
                    const float expected = c.pixel == ExrPixel::Half ? float(half(stored)) : stored;
                    // Texel t is x = t % 5 on row t / 5, row 0 the top line.
                    EXPECT_EQ(std::signbit(got[std::size_t(t)]), std::signbit(expected));
                    EXPECT_EQ(got[std::size_t(t)], expected) << what << ", " << names[k] << " texel " << t;
                }
            }
        }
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

// Blocks compressed on the library's thread pool give the same file as in one
// thread, and an encoder kept from one image to the next (its buffers larger
// than the next file) gives each the bytes of a fresh one.
TEST(ExrWriter, ThreadsAndAKeptEncoderGiveTheSameBytes) {
    // The large image needs 96 * 70 texels of three floats, 20160 in all.
    std::vector<float> big(3 * 96 * 70), small = interleaved();
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::sin(float(i) * 0.37f) * 50.0f;
    // sampleExr sets a size of 5 x 3, so the real size follows. The channel pointers and the step
    // of 3 hold for any size.
    ExrImage large = sampleExr(big, ExrPixel::Float);
    large.width = 96;
    large.height = 70;  // five blocks of 16 lines
    // Zip packs 16 lines to a block and Piz 32, so 70 lines make five blocks or three, enough for
    // the threads to finish them in different orders.
    for (ExrCompression compression : {ExrCompression::Zip, ExrCompression::Piz}) {
        large.compression = compression;
        StringSink alone;
        std::string error;
        ASSERT_TRUE(writeExr(alone, large, error)) << error;
        Imf::setGlobalThreadCount(4);
        StringSink threaded;
        // The thread count belongs to the whole process. The result is kept in a variable so that
        // the count is back at 0 before ASSERT_TRUE, which returns from the test on failure and
        // would otherwise leave the pool on for later tests.
        const bool written = writeExr(threaded, large, error);
        Imf::setGlobalThreadCount(0);
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(threaded.text, alone.text) << exrCompressionName(compression);
    }
    // One encoder writes large, small, large, small, first as float and then as half. Each small
    // file must equal one from a fresh call, so bytes left over from the larger image would show.
    ExrEncoder kept;
    for (ExrPixel pixel : {ExrPixel::Float, ExrPixel::Half}) {
        // The copy keeps the compression the loop above set last, Piz, while the small image keeps
        // the default one.
        ExrImage first = large, second = sampleExr(small, pixel);
        first.pixel = pixel;
        StringSink fresh, a, b;
        std::string error;
        ASSERT_TRUE(writeExr(fresh, second, error)) << error;
        ASSERT_TRUE(kept.write(a, first, error)) << error;
        ASSERT_TRUE(kept.write(b, second, error)) << error;
        EXPECT_EQ(b.text, fresh.text);
    }
}

// A lone channel is packed, so its step is 1. The four values are exact in binary, so whole
// vectors can be compared.
TEST(ExrWriter, OneChannelImageAndAFailingSink) {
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

    // Ten bytes cannot hold an EXR header: its magic number and version alone take eight. The
    // write must therefore fail whether it comes in one piece or several.
    FailingSink full(10);
    EXPECT_FALSE(writeExr(full, image, error));
    EXPECT_FALSE(error.empty());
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
