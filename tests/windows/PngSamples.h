// A PNG file as libpng reads it on the build machine, independently of the
// writer that made it: its header, every sample (8- or 16-bit, rows top to
// bottom, channels interleaved) and its text chunks in file order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pelagon::test {

struct PngSamples {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    int colorType = 0;  // PNG_COLOR_TYPE_*
    int channels = 0;
    std::vector<std::uint16_t> samples;
    std::vector<std::pair<std::string, std::string>> text;  // keyword, text
};

// False with a one-line error when the file cannot be read.
bool ReadPngSamples(const std::string& path, PngSamples& png, std::string& error);

}  // namespace pelagon::test
