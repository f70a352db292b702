// OpenEXR images of float data: scan lines, one of the library's lossless
// compressions (ZIP by default: 16 lines a block at deflate's fastest level),
// named channels stored as 32-bit float or 16-bit half, and string attributes.
//
// The library writes the file into memory (it seeks back to fill in the table of
// line offsets) and the bytes then go to the sink in one piece. Image row 0 is
// the top line, data window (0, 0) to (width-1, height-1). The blocks of a file
// are compressed on the library's global thread pool when it has one
// (Imf::setGlobalThreadCount), else in the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/ByteSink.h"

namespace pelagon::formats {

enum class ExrPixel { Float, Half };

// The lossless compressions: none; run lengths of bytes; deflate of one line or
// of 16 lines a block, after the library's byte split and differencing; PIZ,
// a wavelet and Huffman coding of 32-line blocks.
enum class ExrCompression { None, Rle, Zips, Zip, Piz };

// "none", "rle", "zips", "zip", "piz".
const char* exrCompressionName(ExrCompression compression);
// The compression of that name, or nothing.
std::optional<ExrCompression> parseExrCompression(std::string_view name);

struct ExrChannel {
    std::string name;            // "R", "displacement.X", ...
    const float* data = nullptr; // texel (x, y) at data[(x + y * width) * stride]
    std::size_t stride = 1;      // floats from one texel to the next
};

struct ExrImage {
    int width = 0;
    int height = 0;
    ExrPixel pixel = ExrPixel::Float;
    ExrCompression compression = ExrCompression::Zip;
    std::vector<ExrChannel> channels;
    std::vector<std::pair<std::string, std::string>> attributes;  // name, text
};

// Writes images one after another and keeps its buffers (the file's bytes, the
// half samples) from one to the next, so a bake's frames need no new ones.
class ExrEncoder {
public:
    // Encodes the image into sink. False with a one-line error when the library
    // refuses it or the sink fails.
    bool write(io::ByteSink& sink, const ExrImage& image, std::string& error);

private:
    std::vector<char> bytes;
    std::vector<std::uint16_t> halves;  // the bits of half samples
};

// One image with an encoder of its own.
bool writeExr(io::ByteSink& sink, const ExrImage& image, std::string& error);

// Compresses the blocks of the files written after it on `threads` threads of
// the library's global pool; 0 stops the pool (blocks are then compressed in
// the calling thread). Threads do not survive a fork: a process that forks
// stops its pool first.
void setExrThreads(int threads);
int exrThreads();

}  // namespace pelagon::formats
