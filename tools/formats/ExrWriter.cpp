/*
 * Encodes float channels as an OpenEXR file through the library, with one table serving
 * compression names, parsing and library constants. ExrEncoder describes the image by a header and
 * by slices that point into the caller's floats or the converted halves, and the library writes
 * through a MemoryStream over the encoder's byte buffer. The sink is called only after encoding
 * succeeds, so a refused image leaves it untouched. Each image overwrites both buffers, so one
 * encoder cannot run two writes at once.
 */
#include "tools/formats/ExrWriter.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>
#include <ImfThreading.h>
#include <half.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

namespace pelagon::formats {
namespace {

struct CompressionName {
    ExrCompression compression;
    const char* name;
    Imf::Compression library;
};

constexpr CompressionName kCompressions[] = {
    {ExrCompression::None, "none", Imf::NO_COMPRESSION}, {ExrCompression::Rle, "rle", Imf::RLE_COMPRESSION},
    {ExrCompression::Zips, "zips", Imf::ZIPS_COMPRESSION}, {ExrCompression::Zip, "zip", Imf::ZIP_COMPRESSION},
    {ExrCompression::Piz, "piz", Imf::PIZ_COMPRESSION},
};

const CompressionName& rowOf(ExrCompression compression) {
    for (const CompressionName& row : kCompressions)
        if (row.compression == compression) return row;
    // A value outside the table falls back to row 3, zip, so reordering the rows would change the
    // fallback.
    return kCompressions[3];
}

// An output stream into a buffer that grows and is kept, with the seeks the
// library needs; size() is how far the file reaches.
class MemoryStream : public Imf::OStream {
public:
    explicit MemoryStream(std::vector<char>& b) : Imf::OStream("memory"), bytes(b) {}

    void write(const char c[], int n) override {
        const std::size_t end = position + std::size_t(n);
        // The vector's size is room, not file length. It at least doubles, so many small writes do
        // not each copy the buffer: with 100 bytes of room, a write ending at 130 grows it to 200.
        if (end > bytes.size()) bytes.resize(std::max(end, 2 * bytes.size()));
        std::memcpy(bytes.data() + position, c, std::size_t(n));
        position = end;
        // After a seek back, position is behind reach, and overwriting earlier bytes must not
        // shorten the file.
        if (end > reach) reach = end;
    }
    std::uint64_t tellp() override { return position; }
    void seekp(std::uint64_t pos) override { position = std::size_t(pos); }
    std::size_t size() const { return reach; }

private:
    std::vector<char>& bytes;
    std::size_t position = 0;
    std::size_t reach = 0;
};

}  // namespace

const char* exrCompressionName(ExrCompression compression) { return rowOf(compression).name; }

std::optional<ExrCompression> parseExrCompression(std::string_view name) {
    for (const CompressionName& row : kCompressions)
        if (name == row.name) return row.compression;
    return std::nullopt;
}

bool ExrEncoder::write(io::ByteSink& sink, const ExrImage& image, std::string& error) {
    const std::size_t texels = std::size_t(image.width) * std::size_t(image.height);
    const Imf::PixelType type = image.pixel == ExrPixel::Half ? Imf::HALF : Imf::FLOAT;
    MemoryStream stream(bytes);
    try {
        Imf::Header header(image.width, image.height);
        header.compression() = rowOf(image.compression).library;
        // Wave fields are noise to deflate: the library's default level makes
        // them 0.1% smaller than the fastest level does, at a third more time.
        header.zipCompressionLevel() = 1;
        for (const auto& [name, text] : image.attributes) header.insert(name, Imf::StringAttribute(text));

        // Half channels are converted first, one after another in one buffer;
        // float channels are read in place.
        if (type == Imf::HALF && halves.size() < texels * image.channels.size())
            halves.resize(texels * image.channels.size());
        // halves has its full size before a slice points into it; a resize inside the loop could
        // move the samples and leave earlier slices dangling.
        Imf::FrameBuffer frame;
        for (std::size_t c = 0; c < image.channels.size(); ++c) {
            const ExrChannel& channel = image.channels[c];
            header.channels().insert(channel.name, Imf::Channel(type));
            if (type == Imf::HALF) {
                std::uint16_t* values = halves.data() + c * texels;
                for (std::size_t i = 0; i < texels; ++i) values[i] = half(channel.data[i * channel.stride]).bits();
                frame.insert(channel.name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(values), sizeof(half),
                                                      sizeof(half) * std::size_t(image.width)));
            } else {
                // Slices take their steps in bytes: at stride 3 and width 4, texels lie 12 bytes
                // apart and rows 48.
                const std::size_t step = sizeof(float) * channel.stride;
                frame.insert(channel.name,
                             Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(channel.data)), step,
                                        step * std::size_t(image.width)));
            }
        }
        // The constructor writes the header, so compression, attributes and channels must be set
        // before it.
        Imf::OutputFile file(stream, header, Imf::globalThreadCount());
        file.setFrameBuffer(frame);
        file.writePixels(image.height);
    } catch (const std::exception& e) {
        error = std::string("OpenEXR: ") + e.what();
        return false;
    }
    // The library fills in the line offsets when file is destroyed at the end of the try block, so
    // the bytes are complete only here. The buffer can be longer than the file, hence
    // stream.size().
    if (!sink.write(bytes.data(), stream.size())) {
        error = "the EXR bytes could not be written";
        return false;
    }
    return true;
}

bool writeExr(io::ByteSink& sink, const ExrImage& image, std::string& error) {
    ExrEncoder encoder;
    return encoder.write(sink, image, error);
}

void setExrThreads(int threads) { Imf::setGlobalThreadCount(threads); }

int exrThreads() { return Imf::globalThreadCount(); }

}  // namespace pelagon::formats
