// PNG images through libpng: grey or RGB, 8 or 16 bits a sample, no interlace,
// with text chunks (tEXt) for what the numbers mean, and for data a gAMA
// chunk of 1.0.
//
// Samples are given in the machine's own order, row 0 first (the top line),
// interleaved for RGB; 16-bit samples are written big-endian as PNG requires.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/ByteSink.h"

namespace pelagon::formats {

// How the rows are filtered and deflated.
//   Adaptive  libpng's choice of filter for each row, zlib at `compression`
//   UpRuns    the Up filter on every row (each byte less the one above it) and
//             deflate with run-length matches only (zlib's Z_RLE): for sampled
//             smooth fields, which the row above predicts well but which hold
//             few long repeats, about a fifth of Adaptive's time at level 6 for
//             files within 1 % of its size
enum class PngDeflate { Adaptive, UpRuns };

struct PngImage {
    int width = 0;
    int height = 0;
    int channels = 1;  // 1 grey, 3 RGB
    int bitDepth = 8;  // 8 or 16
    // width * height * channels samples: bytes for 8 bits, uint16 for 16 bits.
    std::vector<std::uint8_t> samples8;
    std::vector<std::uint16_t> samples16;
    std::vector<std::pair<std::string, std::string>> text;  // keyword, Latin-1 text
    // Samples that are data, not a picture: a gAMA chunk of 1.0 (and no sRGB
    // chunk) says they are linear, which OpenImageIO reads as the "linear"
    // colour space and ImageMagick as linear RGB or grey, so neither decodes
    // them as sRGB. (Neither reads a cICP chunk.)
    bool linear = false;
    int compression = 6;  // zlib level, 0 (none) to 9 (smallest, slowest)
    PngDeflate deflate = PngDeflate::Adaptive;
};

// Encodes the image into sink. False with a one-line error when libpng refuses
// it or the sink fails.
bool writePng(io::ByteSink& sink, const PngImage& image, std::string& error);

}  // namespace pelagon::formats
