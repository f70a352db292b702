// OpenEXR images of float data: scan lines, one of the library's lossless
// compressions (ZIP by default: 16 lines a block), named channels stored as
// 32-bit float or 16-bit half, and string, integer and rational attributes.
//
// The file is written through OpenEXR's core library (openexr.h), which writes
// the header, the table of line offsets and every block, into memory; the bytes
// then go to the sink in one piece. The library packs each block and compresses
// it with its own routines, but for ZIP and ZIPS: those blocks get the format's
// byte split and differencing here and are deflated by libdeflate, as a zlib
// stream, at zipLevel. Image row 0 is the top line, data window (0, 0) to
// (width-1, height-1). The blocks of a file are packed and compressed on
// OpenEXR's global thread pool when it has one (Imf::setGlobalThreadCount), else
// in the calling thread; either way they are written in order, so the bytes are
// the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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

struct ExrRational {
    int numerator = 0;
    unsigned denominator = 1;
    bool operator==(const ExrRational& other) const {
        return numerator == other.numerator && denominator == other.denominator;
    }
};

// The fraction of smallest denominator (up to 1001000) within 1e-9 of rate of
// it, for a positive rate in frames per second: 30 -> 30/1, 29.97 -> 2997/100,
// 30000.0 / 1001 -> 30000/1001.
ExrRational exrRational(double rate);

// OpenEXR types "string", "int" and "rational".
struct ExrAttribute {
    std::string name;
    std::variant<std::string, int, ExrRational> value;
};

// The deflate level of ZIP and ZIPS blocks (libdeflate's, 1 to 12). Wave maps
// are noise below their top bits: for float maps at N = 1024 and 2048 every
// higher level took a sixth more time or more for 0.2 to 0.6% fewer bytes
// (BM_ExrMaps; README, "The maps").
constexpr int kExrZipLevel = 1;

struct ExrImage {
    int width = 0;
    int height = 0;
    ExrPixel pixel = ExrPixel::Float;
    ExrCompression compression = ExrCompression::Zip;
    std::vector<ExrChannel> channels;
    std::vector<ExrAttribute> attributes;
    int zipLevel = kExrZipLevel;
};

// Writes images one after another and keeps its buffers (the file's bytes, the
// half samples, the blocks' pipelines and deflaters) from one to the next, so a
// bake's frames need no new ones.
class ExrEncoder {
public:
    ExrEncoder();
    ~ExrEncoder();
    ExrEncoder(const ExrEncoder&) = delete;
    ExrEncoder& operator=(const ExrEncoder&) = delete;

    // Encodes the image into sink. False with a one-line error when the library
    // refuses it or the sink fails.
    bool write(io::ByteSink& sink, const ExrImage& image, std::string& error);

    struct Block;  // one block's pipeline, buffers and deflater

private:
    std::vector<unsigned char> bytes;
    std::size_t reach = 0;              // how far the file's bytes go
    std::vector<std::uint16_t> halves;  // the bits of half samples
    std::vector<Block*> blocks;         // one for each block compressed at once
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
