// PC2 and MDD: headers against the layouts byte for byte, and points read back
// to the same bits by the tests' own readers, at every sample's offset.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/formats/PointCacheReaders.h"
#include "tools/formats/PointCacheWriter.h"
#include "wave/FloatBits.h"

using namespace pelagon::formats;
using namespace pelagon::testing;
using pelagon::bitsOf;

namespace {


// Points with awkward floats: signed zeros, extremes, denormals, negatives.
std::vector<Point3> samplePoints(int count, int salt) {
    // salt shifts where the cycle of nine values starts, so samples differ from each other, and
    // the same arguments always give the same points. With salt 2, point 0 is (FLT_MAX, -2,
    // -FLT_MAX). Tests can thus build the expected points again and need not keep them.
    const float special[] = {0.0f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 1.0f / 3.0f, -800.0f, 6.25f};
    std::vector<Point3> points;
    for (int i = 0; i < count; ++i) {
        const float a = special[std::size_t(i + salt) % std::size(special)];
        points.emplace_back(a, float(i) * 0.5f - float(salt), -a);
    }
    return points;
}

// Takes the bytes as numbers because many are zero, and a string made from a plain literal would
// end at the first one.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST(Pc2Writer, HeaderIsTheLayoutByteForByte) {
    // 16641 points (0x4101), start frame 12.0 (0x41400000), one frame per sample
    // (0x3F800000), 30 samples (0x1E), all little-endian.
    PointCacheLayout layout = pc2Layout(16641, 12.0f, 1.0f, 30);
    // The signature is eleven letters and a zero byte. Then come the version, the point count, the
    // start frame, the frames per sample and the sample count, four bytes each.
    const std::string expected = std::string("POINTCACHE2", 11) + bytes({0}) + bytes({1, 0, 0, 0}) +
                                 bytes({0x01, 0x41, 0, 0}) + bytes({0, 0, 0x40, 0x41}) + bytes({0, 0, 0x80, 0x3F}) +
                                 bytes({0x1E, 0, 0, 0});
    EXPECT_EQ(pointCacheHeader(layout), expected);
    // A sample takes 16641 * 12 = 199692 bytes, so sample 2 starts at 32 + 399384 = 399416.
    EXPECT_EQ(layout.frameBytes(), 16641u * 12);
    EXPECT_EQ(layout.frameOffset(0), 32u);
    EXPECT_EQ(layout.frameOffset(2), 32u + 2 * 16641u * 12);
    EXPECT_EQ(layout.fileBytes(), 32u + 30 * 16641u * 12);
}

TEST(Pc2Writer, SamplesAtTheirOffsetsReadBackToTheSameBits) {
    const int points = 37, samples = 4;
    PointCacheLayout layout = pc2Layout(points, -3.5f, 0.5f, samples);
    // The filler makes gaps visible: a coordinate that no frame covers reads back as 0x55555555
    // and fails the comparison.
    std::string file(layout.fileBytes(), '\x55');
    // The replaced length is fixed at 32, so a header of any other length would change the file's
    // size, which readPc2 reports.
    file.replace(0, 32, pointCacheHeader(layout));
    // Written out of order, as workers would.
    for (int s : {2, 0, 3, 1}) {
        // The sample number serves as the salt, so a frame put at another sample's offset would
        // not match.
        std::vector<Point3> p = samplePoints(points, s);
        file.replace(layout.frameOffset(s), layout.frameBytes(), pointCacheFrame(layout, p.data(), points));
    }
    Pc2Contents read = readPc2(file);
    ASSERT_EQ(read.error, "");
    // The explicit length of 12 keeps the closing zero byte in the comparison.
    EXPECT_EQ(read.signature, std::string("POINTCACHE2\0", 12));
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.points, points);
    EXPECT_EQ(read.samples, samples);
    EXPECT_EQ(read.startFrame, -3.5f);
    EXPECT_EQ(read.sampleRate, 0.5f);
    for (int s = 0; s < samples; ++s) {
        std::vector<Point3> p = samplePoints(points, s);
        for (int i = 0; i < points; ++i) {
            // Samples follow one another with their points in order: point 5 of sample 2 is point
            // 2 * 37 + 5 = 79, whose x is coordinate 237.
            const float* c = &read.coordinates[3 * std::size_t(s * points + i)];
            // Compares bits and not values, since -0.0f == 0.0f would hide a lost sign.
            ASSERT_EQ(bitsOf(c[0]), bitsOf(p[std::size_t(i)].x)) << s << " " << i;
            ASSERT_EQ(bitsOf(c[1]), bitsOf(p[std::size_t(i)].y)) << s << " " << i;
            ASSERT_EQ(bitsOf(c[2]), bitsOf(p[std::size_t(i)].z)) << s << " " << i;
        }
    }
}

TEST(MddWriter, HeaderIsTheLayoutByteForByte) {
    // 3 frames, 9 points, times 0, 1/30 and 2.5 s, all big-endian.
    const float third = 1.0f / 30.0f;
    PointCacheLayout layout = mddLayout(9, {0.0f, third, 2.5f});
    // 1/30 has no exact float, so its expected bytes are taken from the float's own bits, highest
    // byte first.
    const std::uint32_t t = bitsOf(third);
    const std::string expected = bytes({0, 0, 0, 3}) + bytes({0, 0, 0, 9}) + bytes({0, 0, 0, 0}) +
                                 bytes({int(t >> 24), int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF)}) +
                                 bytes({0x40, 0x20, 0, 0});
    EXPECT_EQ(pointCacheHeader(layout), expected);
    // Two counts and three times make 20 bytes, and each frame adds 9 * 12 = 108, so frame 1
    // starts at 128 and the file ends at 344.
    EXPECT_EQ(layout.headerBytes(), 8u + 12u);
    EXPECT_EQ(layout.frameOffset(1), 20u + 9u * 12);
    EXPECT_EQ(layout.fileBytes(), 20u + 3 * 9u * 12);
}

TEST(MddWriter, FramesAtTheirOffsetsReadBackToTheSameBits) {
    const int points = 25, frames = 3;
    // MDD stores a time for each frame, so uneven, falling and negative times must come back as
    // given.
    const std::vector<float> times = {0.0f, 0.1f, -7.0f};
    PointCacheLayout layout = mddLayout(points, times);
    std::string file(layout.fileBytes(), '\x55');
    file.replace(0, layout.headerBytes(), pointCacheHeader(layout));
    for (int k : {1, 2, 0}) {
        // The reading loop below must use the same salt, k + 5, to build the points it expects.
        std::vector<Point3> p = samplePoints(points, k + 5);
        file.replace(layout.frameOffset(k), layout.frameBytes(), pointCacheFrame(layout, p.data(), points));
    }
    MddContents read = readMdd(file);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.frames, frames);
    EXPECT_EQ(read.points, points);
    EXPECT_EQ(read.times, times);
    for (int k = 0; k < frames; ++k) {
        std::vector<Point3> p = samplePoints(points, k + 5);
        for (int i = 0; i < points; ++i) {
            const float* c = &read.coordinates[3 * std::size_t(k * points + i)];
            ASSERT_EQ(bitsOf(c[0]), bitsOf(p[std::size_t(i)].x)) << k << " " << i;
            ASSERT_EQ(bitsOf(c[1]), bitsOf(p[std::size_t(i)].y)) << k << " " << i;
            ASSERT_EQ(bitsOf(c[2]), bitsOf(p[std::size_t(i)].z)) << k << " " << i;
        }
    }
}

// The byte order is the layout's, not the machine's: one known float each way.
TEST(PointCaches, ByteOrderOfOneCoordinate) {
    const Point3 p(1.0f, -2.0f, 0.5f);  // 0x3F800000, 0xC0000000, 0x3F000000
    // The coordinates come in the order x, y, z, each with its lowest byte first.
    EXPECT_EQ(pointCacheFrame(pc2Layout(1, 0.0f, 1.0f, 1), &p, 1),
              bytes({0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F}));
    // Only the bytes within each float are reversed; the order of the coordinates stays the same.
    EXPECT_EQ(pointCacheFrame(mddLayout(1, {0.0f}), &p, 1), bytes({0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0}));
}
