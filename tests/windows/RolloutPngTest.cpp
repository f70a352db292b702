// The PNG encoder of pelagon rollout, checked against the format's checksum
// values and read back by the system's decoder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/windows/PngPicture.h"
#include "tools/pelagon/RolloutPng.h"

namespace pelagon::test {
namespace {

using tool::RolloutImage;

std::uint32_t crcOf(const char* text) {
    return tool::Crc32(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}
std::uint32_t adlerOf(const char* text) {
    return tool::Adler32(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

TEST(RolloutPng, ChecksumsHaveTheirCheckValues) {
    EXPECT_EQ(crcOf(""), 0x00000000u);
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf("IEND"), 0xAE426082u);  // the trailer every PNG file ends with
    EXPECT_EQ(adlerOf(""), 0x00000001u);
    EXPECT_EQ(adlerOf("Wikipedia"), 0x11E60398u);
    // Long enough for the sums to wrap at 65521.
    std::string ff(5553, '\xff');
    EXPECT_EQ(tool::Adler32(reinterpret_cast<const std::uint8_t*>(ff.data()), ff.size()), 0x8E299C8Bu);
}

RolloutImage makeImage(int width, int height, unsigned (*colour)(int x, int y)) {
    RolloutImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned c = colour(x, y);
            std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
    }
    return image;
}

TEST(RolloutPng, TheSystemDecoderReadsBackEveryPixel) {
    const struct {
        const char* what;
        RolloutImage image;
    } cases[] = {
        {"one pixel", makeImage(1, 1, [](int, int) { return 0x123456u; })},
        // One colour: rows of zeros after the first, runs far longer than 258.
        {"flat", makeImage(301, 7, [](int, int) { return 0xD4D0C8u; })},
        // Runs that end exactly at and around the longest copy.
        {"runs", makeImage(260, 3, [](int x, int y) { return x < 86 + y ? 0x000000u : 0xFFFFFFu; })},
        {"noise", makeImage(17, 9, [](int x, int y) { return (x * 2654435761u) ^ (y * 40503u * 97u); })},
    };
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "pelagon-png-test.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string png = tool::EncodePng(c.image);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
        Picture decoded;
        std::string error;
        ASSERT_TRUE(DecodePng(path, decoded, error)) << error;
        EXPECT_EQ(decoded.width, c.image.width);
        EXPECT_EQ(decoded.height, c.image.height);
        EXPECT_TRUE(decoded.rgb == c.image.rgb);
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace pelagon::test
