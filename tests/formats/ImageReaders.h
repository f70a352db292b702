// Reading images back for the tests, with the libraries themselves: OpenEXR for
// EXR (every channel as float, with its stored type), libpng's own reading
// calls for PNG (samples as stored, 16-bit ones in the machine's order, and the
// text chunks).
#pragma once

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfIntAttribute.h>
#include <ImfRationalAttribute.h>
#include <ImfStringAttribute.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelagon::testing {

// Lets OpenEXR read from memory. It keeps a view, not a copy, so the caller's bytes must outlive
// the stream.
class MemoryInput : public Imf::IStream {
public:
    explicit MemoryInput(std::string_view b) : Imf::IStream("memory"), bytes(b) {}
    // Follows the IStream contract: throw when fewer than n bytes remain, otherwise return whether
    // any are left. With 10 bytes and position 6, reading 4 succeeds and returns false, while
    // reading 5 throws and moves nothing.
    bool read(char c[], int n) override {
        if (position + std::size_t(n) > bytes.size()) throw std::runtime_error("read past the end");
        std::memcpy(c, bytes.data() + position, std::size_t(n));
        position += std::size_t(n);
        return position < bytes.size();
    }
    std::uint64_t tellg() override { return position; }
    void seekg(std::uint64_t pos) override { position = std::size_t(pos); }

private:
    std::string_view bytes;
    std::size_t position = 0;
};

// An empty error means the whole file was read. After a failure the other members hold whatever
// had been filled in before the exception.
struct ExrContents {
    int width = 0, height = 0;
    Imf::Compression compression = Imf::NO_COMPRESSION;
    std::map<std::string, Imf::PixelType> types;
    std::map<std::string, std::vector<float>> channels;  // row-major, row 0 first
    std::map<std::string, std::string> text;             // string attributes
    std::map<std::string, int> integers;                 // int attributes
    std::map<std::string, Imf::Rational> rationals;      // rational attributes
    std::string error;
};

inline ExrContents readExr(std::string_view bytes) {
    ExrContents c;
    try {
        // Declared before the file, which reads through it and so has to be destroyed first.
        MemoryInput stream(bytes);
        Imf::InputFile file(stream);
        const Imf::Header& header = file.header();
        const Imath::Box2i window = header.dataWindow();
        // The data window includes both its corners, so x from 0 to 95 is a width of 96.
        c.width = window.max.x - window.min.x + 1;
        c.height = window.max.y - window.min.y + 1;
        c.compression = header.compression();
        // At most one of the three casts succeeds for an attribute; those of other types, such as
        // the data window, are passed over.
        for (auto it = header.begin(); it != header.end(); ++it) {
            if (const auto* s = dynamic_cast<const Imf::StringAttribute*>(&it.attribute())) c.text[it.name()] = s->value();
            if (const auto* i = dynamic_cast<const Imf::IntAttribute*>(&it.attribute())) c.integers[it.name()] = i->value();
            if (const auto* r = dynamic_cast<const Imf::RationalAttribute*>(&it.attribute()))
                c.rationals[it.name()] = r->value();
        }
        Imf::FrameBuffer frame;
        for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
            c.types[it.name()] = it.channel().type;
            // A map does not move its elements when others are inserted, so the address given to
            // the slice stays valid while later channels are added. The resize has to come before
            // that address is taken.
            std::vector<float>& data = c.channels[it.name()];
            data.resize(std::size_t(c.width) * std::size_t(c.height));
            // Asking for FLOAT makes the library convert half samples, which is why the stored
            // type is noted separately. The strides step one float per texel and one row per line:
            // 4 and 384 bytes at width 96.
            frame.insert(it.name(), Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(data.data()), sizeof(float),
                                               sizeof(float) * std::size_t(c.width)));
        }
        file.setFrameBuffer(frame);
        // The samples are decoded only here, so a damaged block throws at this call, after the
        // header's values have been kept.
        file.readPixels(window.min.y, window.max.y);
    } catch (const std::exception& e) {
        c.error = e.what();
    }
    return c;
}

// colourType starts at -1 because 0 is a real PNG colour type, grey.
struct PngContents {
    int width = 0, height = 0, bitDepth = 0, colourType = -1, channels = 0;
    std::vector<std::uint32_t> samples;  // width * height * channels
    std::map<std::string, std::string> text;
    std::string error;
};

namespace detail {
struct PngSource {
    std::string_view bytes;
    std::size_t position = 0;
};
// The source is the pointer given to png_set_read_fn. png_error does not return, so the copy is
// reached only when n bytes remain.
inline void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (s->position + n > s->bytes.size()) png_error(png, "read past the end");
    std::memcpy(out, s->bytes.data() + s->position, n);
    s->position += n;
}
// libpng requires that an error handler never return; this one jumps back to the setjmp in readPng
// and drops the message.
inline void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void pngWarn(png_structp, png_const_charp) {}
}  // namespace detail

inline PngContents readPng(std::string_view bytes) {
    PngContents c;
    detail::PngSource source{bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::pngFail, detail::pngWarn);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> raw;
    // Set before the first reading call, since every later libpng error lands here with a nonzero
    // value. Both structs are then freed and a fixed error text is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        c.error = "libpng could not read the file";
        return c;
    }
    png_set_read_fn(png, &source, detail::pngRead);
    png_read_info(png, info);
    c.width = int(png_get_image_width(png, info));
    c.height = int(png_get_image_height(png, info));
    c.bitDepth = png_get_bit_depth(png, info);
    c.colourType = png_get_color_type(png, info);
    c.channels = png_get_channels(png, info);
    // Taken from libpng rather than worked out: 7 texels of 16-bit RGB make 7 * 3 * 2 = 42 bytes.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    raw.resize(rowBytes * std::size_t(c.height));
    rows.resize(std::size_t(c.height));
    // The row pointers lead into raw, so raw must keep its size from here until the image is read.
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = raw.data() + y * rowBytes;
    png_read_image(png, rows.data());
    // Reads the chunks behind the image data as well, so text stored there is found by
    // png_get_text below.
    png_read_end(png, info);
    png_textp texts = nullptr;
    int count = png_get_text(png, info, &texts, nullptr);
    // The texts belong to info, so they are copied before it is destroyed.
    for (int i = 0; i < count; ++i) c.text[texts[i].key] = std::string(texts[i].text, texts[i].text_length);
    png_destroy_read_struct(&png, &info, nullptr);
    const std::size_t samples = std::size_t(c.width) * std::size_t(c.height) * std::size_t(c.channels);
    c.samples.resize(samples);
    // PNG stores 16-bit samples high byte first: the bytes 0x12 and 0x34 become 0x1234 on any
    // machine. An 8-bit sample is its single byte.
    for (std::size_t i = 0; i < samples; ++i)
        c.samples[i] = c.bitDepth == 16 ? std::uint32_t(raw[2 * i]) << 8 | raw[2 * i + 1] : raw[i];
    return c;
}

}  // namespace pelagon::testing
