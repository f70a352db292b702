/*
 * Reads a PNG with libpng into one 16-bit value per sample, plus its header fields and text
 * chunks. libpng reports errors through callbacks and a long jump, so ReadPngSamples sets its
 * return point before the first read and turns a jump into a false result with the message. Reader
 * frees the libpng structures on every return.
 */
#include "tests/windows/PngSamples.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace pelagon::test {
namespace {

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Also covers a failed creation, when info or both pointers are null.
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void onError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // libpng requires an error handler not to return; the jump lands at the setjmp in
    // ReadPngSamples.
    std::longjmp(png_jmpbuf(png), 1);
}

void onWarning(png_structp, png_const_charp) {}

}  // namespace

bool ReadPngSamples(const std::string& path, PngSamples& out, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::string message;
    Reader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, onError, onWarning);
    if (r.png) r.info = png_create_info_struct(r.png);
    if (!r.info) {
        error = path + ": out of memory";
        return false;
    }
    // Declared before setjmp, so the error return destroys them normally instead of the jump
    // skipping their destructors.
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> bytes;
    if (setjmp(png_jmpbuf(r.png))) {
        error = path + ": " + message;
        return false;
    }
    png_init_io(r.png, file.get());
    png_read_info(r.png, r.info);
    out.width = png_get_image_width(r.png, r.info);
    out.height = png_get_image_height(r.png, r.info);
    out.bitDepth = png_get_bit_depth(r.png, r.info);
    out.colorType = png_get_color_type(r.png, r.info);
    out.channels = png_get_channels(r.png, r.info);
    const std::size_t rowBytes = png_get_rowbytes(r.png, r.info);
    bytes.resize(rowBytes * out.height);
    // The row pointers point into bytes, so it must have its final size by now.
    for (std::uint32_t y = 0; y < out.height; ++y) rows.push_back(bytes.data() + y * rowBytes);
    png_read_image(r.png, rows.data());
    // Text chunks may follow the image data, so the file is read to its end before they are
    // fetched.
    png_read_end(r.png, r.info);
    png_textp text = nullptr;
    const int texts = png_get_text(r.png, r.info, &text, nullptr);
    for (int k = 0; k < texts; ++k) out.text.emplace_back(text[k].key, std::string(text[k].text, text[k].text_length));

    const std::size_t count = std::size_t(out.width) * out.height * std::size_t(out.channels);
    out.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // PNG stores 16-bit samples most significant byte first.
        out.samples[i] = out.bitDepth == 16 ? std::uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
    }
    return true;
}

}  // namespace pelagon::test
