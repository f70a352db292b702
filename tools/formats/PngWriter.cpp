/*
 * Checks an image's shape and sample count, builds tables of pointers to its rows and texts, and
 * runs libpng over them in one pass. Encoded bytes leave through onWrite to the caller's sink, and
 * an error inside libpng goes through onError, which jumps back into encode. One WriteState,
 * living in writePng for the length of the call, carries the sink to the callbacks and the error
 * message back.
 */
#include "tools/formats/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace pelagon::formats {
namespace {

// What the libpng callbacks share with writePng.
struct WriteState {
    io::ByteSink* sink = nullptr;
    bool sinkFailed = false;
    char message[256] = {0};
};

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    // Once the sink has refused bytes it is not called again for this image.
    if (state->sinkFailed) return;
    if (!state->sink->write(reinterpret_cast<const char*>(data), length)) {
        state->sinkFailed = true;
        // Does not return: png_error calls onError, so this text becomes the message writePng
        // reports.
        png_error(png, "the PNG bytes could not be written");
    }
}

// Must be given although it does nothing: with a null flush function libpng may fall back to its
// own, which treats the I/O pointer as a FILE.
void onFlush(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    // Copies at most 255 bytes into an array that starts as zeros, so a longer message is cut but
    // still terminated.
    std::strncpy(state->message, message, sizeof state->message - 1);
    // libpng requires that an error handler never returns to it.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool littleEndian() {
    const std::uint16_t one = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// The libpng calls, kept apart so that nothing with a destructor lives between
// setjmp and a longjmp back to it.
bool encode(WriteState& state, const PngImage& image, png_bytep* rows, png_text* texts, int textCount) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png) {
        std::strcpy(state.message, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::strcpy(state.message, "libpng could not start");
        return false;
    }
    // Returns 0 when first called and nonzero when onError jumps back here. Both pointers were set
    // before this point and are not changed until they are destroyed, so they still hold their
    // values after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, onWrite, onFlush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitDepth,
                 image.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, image.compression);
    // Deflate's output reaches the sink in pieces this large.
    png_set_compression_buffer_size(png, png_size_t(1) << 17);
    if (image.deflate == PngDeflate::UpRuns) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_strategy(png, Z_RLE);
    }
    if (image.linear) png_set_gAMA_fixed(png, info, PNG_GAMMA_LINEAR);
    if (textCount > 0) png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    // PNG's 16-bit samples are big-endian: libpng turns the machine's order
    // round as it copies each row (a transformation set after the header).
    if (image.bitDepth == 16 && littleEndian()) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(io::ByteSink& sink, const PngImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || (image.channels != 1 && image.channels != 3) ||
        (image.bitDepth != 8 && image.bitDepth != 16) || image.compression < 0 || image.compression > 9) {
        error = "PNG: unsupported image shape";
        return false;
    }
    // Widened before multiplying, so the products are not computed in int.
    const std::size_t rowSamples = std::size_t(image.width) * std::size_t(image.channels);
    const std::size_t count = rowSamples * std::size_t(image.height);
    // Only the vector that belongs to the bit depth is counted and read. The row pointers below
    // rely on this match: a shorter vector would have libpng read past its end.
    if ((image.bitDepth == 8 ? image.samples8.size() : image.samples16.size()) != count) {
        error = "PNG: the sample count does not match the image";
        return false;
    }
    const std::uint8_t* base = image.bitDepth == 16 ? reinterpret_cast<const std::uint8_t*>(image.samples16.data())
                                                    : image.samples8.data();
    // For 4 x 2 RGB at 16 bits, rowSamples is 12, count 24 and rowBytes 24, so row 1 starts at
    // byte 24.
    const std::size_t rowBytes = rowSamples * (image.bitDepth == 16 ? 2 : 1);
    std::vector<png_bytep> rows(std::size_t(image.height));
    // The cast only satisfies libpng's non-const row type; the samples are read, not changed.
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(base + y * rowBytes);

    std::vector<png_text> texts(image.text.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Fields not set below stay zero. Key and text point into the image's own strings, which
        // outlive the encode call.
        std::memset(&texts[i], 0, sizeof texts[i]);
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<png_charp>(image.text[i].first.c_str());
        texts[i].text = const_cast<png_charp>(image.text[i].second.c_str());
        texts[i].text_length = image.text[i].second.size();
    }

    WriteState state;
    state.sink = &sink;
    if (!encode(state, image, rows.data(), texts.data(), int(texts.size()))) {
        error = std::string("PNG: ") + state.message;
        return false;
    }
    return true;
}

}  // namespace pelagon::formats
