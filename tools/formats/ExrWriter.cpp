#include "tools/formats/ExrWriter.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>
#include <half.h>

#include <cstdint>
#include <cstring>
#include <exception>

namespace pelagon::formats {
namespace {

// An output stream into a growing buffer, with the seeks the library needs.
class MemoryStream : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("memory") {}

    void write(const char c[], int n) override {
        std::size_t end = position + std::size_t(n);
        if (end > bytes.size()) bytes.resize(end);
        std::memcpy(bytes.data() + position, c, std::size_t(n));
        position = end;
    }
    std::uint64_t tellp() override { return position; }
    void seekp(std::uint64_t pos) override { position = std::size_t(pos); }

    std::vector<char> bytes;

private:
    std::size_t position = 0;
};

}  // namespace

bool writeExr(io::ByteSink& sink, const ExrImage& image, std::string& error) {
    const std::size_t texels = std::size_t(image.width) * std::size_t(image.height);
    const Imf::PixelType type = image.pixel == ExrPixel::Half ? Imf::HALF : Imf::FLOAT;
    MemoryStream stream;
    try {
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        // Wave fields are noise to deflate: the library's default level makes
        // them 0.1% smaller than the fastest level does, at a third more time.
        header.zipCompressionLevel() = 1;
        for (const auto& [name, text] : image.attributes) header.insert(name, Imf::StringAttribute(text));

        // Half channels are converted first; float channels are read in place.
        std::vector<std::vector<half>> halves;
        halves.reserve(image.channels.size());
        Imf::FrameBuffer frame;
        for (const ExrChannel& channel : image.channels) {
            header.channels().insert(channel.name, Imf::Channel(type));
            if (type == Imf::HALF) {
                std::vector<half> values(texels);
                for (std::size_t i = 0; i < texels; ++i) values[i] = half(channel.data[i * channel.stride]);
                halves.push_back(std::move(values));
                frame.insert(channel.name, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(halves.back().data()),
                                                      sizeof(half), sizeof(half) * std::size_t(image.width)));
            } else {
                const std::size_t step = sizeof(float) * channel.stride;
                frame.insert(channel.name,
                             Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(channel.data)), step,
                                        step * std::size_t(image.width)));
            }
        }
        Imf::OutputFile file(stream, header, 0);
        file.setFrameBuffer(frame);
        file.writePixels(image.height);
    } catch (const std::exception& e) {
        error = std::string("OpenEXR: ") + e.what();
        return false;
    }
    if (!sink.write(stream.bytes.data(), stream.bytes.size())) {
        error = "the EXR bytes could not be written";
        return false;
    }
    return true;
}

}  // namespace pelagon::formats
