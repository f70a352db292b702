// OpenEXR images of float data: scan lines, ZIP compression (16 lines a block,
// deflate's fastest level), named channels stored as 32-bit float or 16-bit
// half, and string attributes.
//
// The library writes the file into memory (it seeks back to fill in the table of
// line offsets) and the bytes then go to the sink in one piece. Image row 0 is
// the top line, data window (0, 0) to (width-1, height-1).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "io/ByteSink.h"

namespace pelagon::formats {

enum class ExrPixel { Float, Half };

struct ExrChannel {
    std::string name;            // "R", "displacement.X", ...
    const float* data = nullptr; // texel (x, y) at data[(x + y * width) * stride]
    std::size_t stride = 1;      // floats from one texel to the next
};

struct ExrImage {
    int width = 0;
    int height = 0;
    ExrPixel pixel = ExrPixel::Float;
    std::vector<ExrChannel> channels;
    std::vector<std::pair<std::string, std::string>> attributes;  // name, text
};

// Encodes the image into sink. False with a one-line error when the library
// refuses it or the sink fails.
bool writeExr(io::ByteSink& sink, const ExrImage& image, std::string& error);

}  // namespace pelagon::formats
