/*
 * Encodes an image of float channels as an OpenEXR file in memory, then hands the bytes to a sink
 * in one call. ExrEncoder::write sets up the header, converts half samples, then goes through the
 * image in rounds: each block of lines is encoded into its own Block, on the pool or in the
 * calling thread, and the round's results are written in line order. The library reaches back
 * through callbacks, for storing bytes, noting errors and deflating ZIP blocks. Pipelines are tied
 * to one file's context and must be released before it is finished, while buffers and deflaters
 * stay for the next image.
 */
#include "tools/formats/ExrWriter.h"

#include <IlmThreadPool.h>
#include <ImfThreading.h>
#include <half.h>
#include <libdeflate.h>
#include <openexr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace pelagon::formats {
namespace {

struct CompressionName {
    ExrCompression compression;
    const char* name;
    exr_compression_t library;
};

// Both directions of the name lookup and the library's constant come from this table. The order of
// the rows matters, because rowOf falls back to one by index.
constexpr CompressionName kCompressions[] = {
    {ExrCompression::None, "none", EXR_COMPRESSION_NONE}, {ExrCompression::Rle, "rle", EXR_COMPRESSION_RLE},
    {ExrCompression::Zips, "zips", EXR_COMPRESSION_ZIPS}, {ExrCompression::Zip, "zip", EXR_COMPRESSION_ZIP},
    {ExrCompression::Piz, "piz", EXR_COMPRESSION_PIZ},
};

const CompressionName& rowOf(ExrCompression compression) {
    for (const CompressionName& row : kCompressions)
        if (row.compression == compression) return row;
    // Index 3 is the Zip row, so a value with no row is treated as ZIP.
    return kCompressions[3];
}

// What the library's callbacks reach while it writes one file: the growing
// buffer the file goes into and the first error it reports.
struct Writing {
    std::vector<unsigned char>& bytes;
    std::size_t& reach;
    std::string error;
};

// Returns the number of bytes stored, or -1 when the buffer cannot grow. An exception must not
// pass through the library's C code, so bad_alloc is caught here.
int64_t writeAt(exr_const_context_t, void* user, const void* buffer, uint64_t size, uint64_t offset,
                exr_stream_error_func_ptr_t) {
    Writing& w = *static_cast<Writing*>(user);
    const std::size_t end = std::size_t(offset + size);
    try {
        // At least doubling keeps the copying low over many small writes: with 1000 bytes held, a
        // write ending at 1010 grows the buffer to 2000, and reach becomes 1010.
        if (end > w.bytes.size()) w.bytes.resize(std::max(end, 2 * w.bytes.size()));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(w.bytes.data() + offset, buffer, std::size_t(size));
    // The library may go back to an earlier offset, as it does to fill in the table of block
    // offsets, so reach only moves forward.
    w.reach = std::max(w.reach, end);
    return int64_t(size);
}

// The library reports an error with its context locked, where asking it for the
// context's user data would wait on that lock for ever: the files being written
// are found here instead.
std::mutex writingMutex;
std::vector<std::pair<exr_const_context_t, Writing*>> writings;

// Keeps the first error only, since later ones tend to follow from it. A missing or empty message
// is replaced by the library's text for the code. The lock is needed because pool threads and
// other encoders can get here at the same time.
void noteError(exr_const_context_t context, exr_result_t code, const char* message) {
    std::lock_guard<std::mutex> lock(writingMutex);
    for (auto& [c, w] : writings)
        if (c == context && w->error.empty())
            w->error = message != nullptr && *message != '\0' ? message : exr_get_default_error_message(code);
}

// Lists a file's context while it is being written.
struct Listed {
    explicit Listed(exr_const_context_t c, Writing& w) : context(c) {
        std::lock_guard<std::mutex> lock(writingMutex);
        writings.emplace_back(c, &w);
    }
    ~Listed() {
        std::lock_guard<std::mutex> lock(writingMutex);
        for (std::size_t i = 0; i < writings.size(); ++i)
            if (writings[i].first == context) {
                writings.erase(writings.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    exr_const_context_t context;
};

}  // namespace

// The pipeline's encoding_user_data is its block.
struct ExrEncoder::Block {
    // Valid only for the context it was initialised with; started tells whether it has to be
    // destroyed before that context closes.
    exr_encode_pipeline_t pipeline{};
    bool started = false;  // the pipeline was initialised for the current file
    // Set by whichever thread encodes the block, and read by write() only once the whole round has
    // ended.
    exr_result_t result = EXR_ERR_SUCCESS;
    int level = 0;
    libdeflate_compressor* deflater = nullptr;
    std::vector<unsigned char> split;       // the block's bytes split and differenced
    std::vector<unsigned char> compressed;  // what the library writes

    // Frees the deflater alone. The pipeline needs an open context to be destroyed, so write() has
    // done that earlier.
    ~Block() {
        if (deflater != nullptr) libdeflate_free_compressor(deflater);
    }
};

namespace {

// ZIP's coding of a block: its bytes split in two, those at even offsets first,
// then those at odd ones; then every byte but the first replaced by its
// difference from the byte before, plus 128, modulo 256; then deflated as a zlib
// stream. A block that would not shrink is stored as packed.
exr_result_t compressZip(exr_encode_pipeline_t* pipeline) {
    ExrEncoder::Block& block = *static_cast<ExrEncoder::Block*>(pipeline->encoding_user_data);
    const std::size_t n = std::size_t(pipeline->packed_bytes);
    const auto* packed = static_cast<const unsigned char*>(pipeline->packed_buffer);
    try {
        // Room for two runs of n bytes: the split bytes, then the differenced ones.
        if (block.split.size() < 2 * n) block.split.resize(2 * n);
        if (block.deflater != nullptr) {
            const std::size_t bound = libdeflate_zlib_compress_bound(block.deflater, n);
            // At least n bytes, so that the packed bytes also fit when the block is stored without
            // deflating.
            if (block.compressed.size() < std::max(bound, n)) block.compressed.resize(std::max(bound, n));
        }
    } catch (const std::bad_alloc&) {
        return EXR_ERR_OUT_OF_MEMORY;
    }
    if (block.deflater == nullptr) return EXR_ERR_OUT_OF_MEMORY;
    unsigned char* even = block.split.data();
    // The even run takes the extra byte of an odd count: for n = 5 it fills places 0 to 2 and the
    // odd run starts at 3.
    unsigned char* odd = even + (n + 1) / 2;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        even[i / 2] = packed[i];
        odd[i / 2] = packed[i + 1];
    }
    // The loop above takes whole pairs, so with an odd count the last byte, at an even offset, is
    // still to be copied.
    if (n % 2 == 1) even[n / 2] = packed[n - 1];
    unsigned char* coded = even + n;
    coded[0] = even[0];
    // Bytes 10, 12, 11 become 10, 130, 127. Reading from one run and writing to the other keeps
    // each previous byte unchanged for its difference.
    for (std::size_t i = 1; i < n; ++i) coded[i] = static_cast<unsigned char>(even[i] - even[i - 1] + 128);

    std::size_t size = libdeflate_zlib_compress(block.deflater, coded, n, block.compressed.data(), block.compressed.size());
    // A size of 0 means the deflater gave no result. The original packed bytes are stored, not the
    // differenced ones, because a reader takes a block whose stored size equals its unpacked size
    // as raw.
    if (size == 0 || size >= n) {
        std::memcpy(block.compressed.data(), packed, n);
        size = n;
    }
    pipeline->compressed_buffer = block.compressed.data();
    pipeline->compressed_bytes = size;
    pipeline->compressed_alloc_size = 0;  // the block's own: the library does not free it
    return EXR_ERR_SUCCESS;
}

// One block of lines, packed by the library and compressed.
exr_result_t encodeBlock(exr_context_t context, const ExrImage& image, const std::uint16_t* halves, int y,
                         ExrEncoder::Block& block) {
    exr_chunk_info_t chunk;
    exr_result_t rv = exr_write_scanline_chunk_info(context, 0, y, &chunk);
    if (rv != EXR_ERR_SUCCESS) return rv;
    exr_encode_pipeline_t& p = block.pipeline;
    // The first block a Block encodes in a file initialises the pipeline; later ones update it,
    // which keeps the buffers the library has allocated for it.
    if (block.started) {
        // The compress step's buffer is the block's; the library must not keep it.
        if (p.compressed_alloc_size == 0 && p.compressed_buffer != p.packed_buffer) p.compressed_buffer = nullptr;
        rv = exr_encoding_update(context, 0, &chunk, &p);
    } else {
        rv = exr_encoding_initialize(context, 0, &chunk, &p);
        block.started = rv == EXR_ERR_SUCCESS;
    }
    if (rv != EXR_ERR_SUCCESS) return rv;
    // Set after the initialisation, which resets the whole struct; compressZip finds its buffers
    // and deflater through this pointer.
    p.encoding_user_data = &block;

    const std::size_t width = std::size_t(image.width);
    const std::size_t texels = width * std::size_t(image.height);
    // The library keeps a file's channels sorted by name, so their order can differ from the
    // image's. Each is looked up by name, and k is then its place both in image.channels and in
    // the half samples.
    for (int c = 0; c < p.channel_count; ++c) {
        exr_coding_channel_info_t& out = p.channels[c];
        std::size_t k = 0;
        while (k < image.channels.size() && image.channels[k].name != out.channel_name) ++k;
        if (k == image.channels.size()) return EXR_ERR_INVALID_ARGUMENT;
        const std::size_t first = std::size_t(chunk.start_y) * width;
        if (image.pixel == ExrPixel::Half) {
            out.encode_from_ptr = reinterpret_cast<const uint8_t*>(halves + k * texels + first);
            out.user_pixel_stride = int32_t(sizeof(std::uint16_t));
            out.user_bytes_per_element = int16_t(sizeof(std::uint16_t));
            out.user_data_type = uint16_t(EXR_PIXEL_HALF);
        } else {
            const ExrChannel& channel = image.channels[k];
            out.encode_from_ptr = reinterpret_cast<const uint8_t*>(channel.data + first * channel.stride);
            // Strides are in bytes here and in floats in ExrChannel: three interleaved channels
            // have a stride of 3, which gives 12.
            out.user_pixel_stride = int32_t(sizeof(float) * channel.stride);
            out.user_bytes_per_element = int16_t(sizeof(float));
            out.user_data_type = uint16_t(EXR_PIXEL_FLOAT);
        }
        out.user_line_stride = int32_t(out.user_pixel_stride * int32_t(width));
    }
    // This must come before the changes below, as it fills in the pipeline's functions and would
    // put the library's own compressor and writer back.
    rv = exr_encoding_choose_default_routines(context, 0, &p);
    if (rv != EXR_ERR_SUCCESS) return rv;
    if (image.compression == ExrCompression::Zip || image.compression == ExrCompression::Zips) {
        p.compress_fn = &compressZip;
        // The deflater is kept from block to block and file to file, and made again only for
        // another level. If the allocation gives null, compressZip reports it as out of memory.
        if (block.deflater == nullptr || block.level != image.zipLevel) {
            if (block.deflater != nullptr) libdeflate_free_compressor(block.deflater);
            block.deflater = libdeflate_alloc_compressor(image.zipLevel);
            block.level = image.zipLevel;
        }
    }
    // The blocks go to the file afterwards, one after another.
    p.yield_until_ready_fn = nullptr;
    p.write_fn = nullptr;
    return exr_encoding_run(context, 0, &p);
}

// Carries one encodeBlock call to the pool, which deletes the task once it has run. The image, the
// half samples and the block are only referred to, so they must outlive the task's group.
class BlockTask : public IlmThread::Task {
public:
    BlockTask(IlmThread::TaskGroup* group, exr_context_t c, const ExrImage& i, const std::uint16_t* h, int line,
              ExrEncoder::Block& b)
        : IlmThread::Task(group), context(c), image(i), halves(h), y(line), block(b) {}
    void execute() override { block.result = encodeBlock(context, image, halves, y, block); }

private:
    exr_context_t context;
    const ExrImage& image;
    const std::uint16_t* halves;
    int y;
    ExrEncoder::Block& block;
};

// Closes the file's context however the writing ends.
struct OpenFile {
    exr_context_t context = nullptr;
    ~OpenFile() {
        if (context != nullptr) exr_finish(&context);
    }
};

// Prefers the message noted by the callback, which can say more than the code's general text. The
// pointer may lead into w.error, so it must be used while w lives.
const char* describe(exr_result_t rv, const Writing& w) {
    return w.error.empty() ? exr_get_default_error_message(rv) : w.error.c_str();
}

}  // namespace

const char* exrCompressionName(ExrCompression compression) { return rowOf(compression).name; }

std::optional<ExrCompression> parseExrCompression(std::string_view name) {
    for (const CompressionName& row : kCompressions)
        if (name == row.name) return row.compression;
    return std::nullopt;
}

ExrRational exrRational(double rate) {
    // Continued fractions of rate: each convergent is the closest fraction of
    // no larger denominator.
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    // For 12.5 the first step gives 12/1 and leaves x = 2; the second gives (2 * 12 + 1) / (2 * 1
    // + 0) = 25/2, which is exact.
    double x = rate;
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(x);
        const long long p2 = (long long)(a)*p1 + p0, q2 = (long long)(a)*q1 + q0;
        // Tested before the new convergent is taken, so p1/q1 stays the last one that fits the
        // limits.
        if (q2 > 1001000 || p2 > 0x7fffffff) break;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        // When x equals a nothing is left to expand, and the next line would divide by zero.
        if (std::fabs(double(p1) / double(q1) - rate) <= rate * 1e-9 || x == a) break;
        x = 1.0 / (x - a);
    }
    // q1 is still 0 only when the first whole part was already too large: 3e9 becomes
    // 2147483647/1.
    if (q1 == 0) return {int(std::lround(std::min(rate, 2147483647.0))), 1};
    return {int(p1), unsigned(q1)};
}

ExrEncoder::ExrEncoder() = default;

ExrEncoder::~ExrEncoder() {
    for (Block* block : blocks) delete block;
}

bool ExrEncoder::write(io::ByteSink& sink, const ExrImage& image, std::string& error) {
    const std::size_t texels = std::size_t(image.width) * std::size_t(image.height);
    // A new file starts over in the old buffer, which is never shrunk; from here on reach, not
    // bytes.size(), is the file's length.
    reach = 0;
    Writing writing{bytes, reach, {}};
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = &noteError;
    init.user_data = &writing;  // for writeAt
    init.write_fn = &writeAt;
    // Declared after writing so that it is destroyed first: closing the context may still call
    // back into writeAt.
    OpenFile file;
    auto fail = [&](exr_result_t rv) {
        error = std::string("OpenEXR: ") + describe(rv, writing);
        return false;
    };
    // "memory" serves only as the file's name in the library, since the output goes through
    // writeAt.
    exr_result_t rv = exr_start_write(&file.context, "memory", EXR_WRITE_FILE_DIRECTLY, &init);
    if (rv != EXR_ERR_SUCCESS) return fail(rv);
    // An error reported before this has no entry to go to, so fail then gives the code's default
    // text.
    const Listed listed(file.context, writing);
    int part = 0;
    rv = exr_add_part(file.context, nullptr, EXR_STORAGE_SCANLINE, &part);
    if (rv == EXR_ERR_SUCCESS)
        rv = exr_initialize_required_attr_simple(file.context, part, image.width, image.height,
                                                 rowOf(image.compression).library);
    const exr_pixel_type_t type = image.pixel == ExrPixel::Half ? EXR_PIXEL_HALF : EXR_PIXEL_FLOAT;
    // From here to the header, each step runs only while rv is a success, so the first failure is
    // the one returned. Channels and attributes must all be in place before the header is written.
    for (std::size_t c = 0; rv == EXR_ERR_SUCCESS && c < image.channels.size(); ++c)
        rv = exr_add_channel(file.context, part, image.channels[c].name.c_str(), type, EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1);
    for (std::size_t a = 0; rv == EXR_ERR_SUCCESS && a < image.attributes.size(); ++a) {
        const ExrAttribute& attribute = image.attributes[a];
        const char* name = attribute.name.c_str();
        if (const auto* text = std::get_if<std::string>(&attribute.value)) {
            rv = exr_attr_set_string(file.context, part, name, text->c_str());
        } else if (const auto* integer = std::get_if<int>(&attribute.value)) {
            rv = exr_attr_set_int(file.context, part, name, *integer);
        } else {
            const ExrRational& r = std::get<ExrRational>(attribute.value);
            const exr_attr_rational_t value{r.numerator, r.denominator};
            rv = exr_attr_set_rational(file.context, part, name, &value);
        }
    }
    if (rv == EXR_ERR_SUCCESS) rv = exr_write_header(file.context);
    if (rv != EXR_ERR_SUCCESS) return fail(rv);

    // Half channels are converted first, one after another in one buffer;
    // float channels are read in place.
    try {
        if (type == EXR_PIXEL_HALF && halves.size() < texels * image.channels.size())
            halves.resize(texels * image.channels.size());
    } catch (const std::bad_alloc&) {
        return fail(EXR_ERR_OUT_OF_MEMORY);
    }
    if (type == EXR_PIXEL_HALF) {
        for (std::size_t c = 0; c < image.channels.size(); ++c) {
            const ExrChannel& channel = image.channels[c];
            std::uint16_t* values = halves.data() + c * texels;
            // Rounds to the nearest half; magnitudes of 65520 and more become infinity. The
            // channels lie one after another in the image's order, as encodeBlock expects.
            for (std::size_t i = 0; i < texels; ++i) values[i] = half(channel.data[i * channel.stride]).bits();
        }
    }

    int32_t lines = 1;
    rv = exr_get_scanlines_per_chunk(file.context, part, &lines);
    if (rv != EXR_ERR_SUCCESS) return fail(rv);
    // Blocks are encoded in rounds of as many as the pool has threads (twice as
    // many, so that none waits for the slowest), then written in order.
    const int threads = IlmThread::ThreadPool::globalThreadPool().numThreads();
    // With 8 threads a round has 16 blocks; without a pool one Block is enough, as each is written
    // before the next is encoded.
    const std::size_t round = threads > 0 ? std::size_t(2 * threads) : 1;
    try {
        while (blocks.size() < round) blocks.push_back(new Block);
    } catch (const std::bad_alloc&) {
        return fail(EXR_ERR_OUT_OF_MEMORY);
    }
    const std::uint16_t* halfData = type == EXR_PIXEL_HALF ? halves.data() : nullptr;
    // A pipeline belongs to its file's context: each is given up with the file.
    auto release = [&] {
        for (Block* block : blocks)
            if (block->started) {
                // Needs the context open, so release runs before the file is finished, on success
                // and on failure alike.
                exr_encoding_destroy(file.context, &block->pipeline);
                block->started = false;
            }
    };
    for (int first = 0; first < image.height; first += int(round) * lines) {
        const int count = int(std::min<std::size_t>(round, std::size_t((image.height - first + lines - 1) / lines)));
        if (threads > 0 && count > 1) {
            // The group's destructor waits for its tasks, so the end of this scope is what makes
            // the results below ready to read.
            IlmThread::TaskGroup group;
            for (int b = 0; b < count; ++b)
                IlmThread::ThreadPool::addGlobalTask(
                    new BlockTask(&group, file.context, image, halfData, first + b * lines, *blocks[std::size_t(b)]));
        } else {
            for (int b = 0; b < count; ++b)
                blocks[std::size_t(b)]->result =
                    encodeBlock(file.context, image, halfData, first + b * lines, *blocks[std::size_t(b)]);
        }
        // Writing in line order makes the file the same for any number of threads. The compressed
        // buffers hold only until the next round encodes into the same Blocks.
        for (int b = 0; b < count && rv == EXR_ERR_SUCCESS; ++b) {
            const Block& block = *blocks[std::size_t(b)];
            rv = block.result;
            if (rv == EXR_ERR_SUCCESS)
                rv = exr_write_scanline_chunk(file.context, part, first + b * lines, block.pipeline.compressed_buffer,
                                              block.pipeline.compressed_bytes);
        }
        if (rv != EXR_ERR_SUCCESS) {
            release();
            return fail(rv);
        }
    }
    release();
    // The table of block offsets, and the file is whole.
    rv = exr_finish(&file.context);
    if (rv != EXR_ERR_SUCCESS) return fail(rv);
    // The sink gets nothing until the file is complete, so an encoding error leaves it untouched.
    // Bytes past reach are spare room or remains of an earlier image.
    if (!sink.write(reinterpret_cast<const char*>(bytes.data()), reach)) {
        error = "the EXR bytes could not be written";
        return false;
    }
    return true;
}

// The buffers go with the encoder after the call; for a run of images, one ExrEncoder saves
// allocating them each time.
bool writeExr(io::ByteSink& sink, const ExrImage& image, std::string& error) {
    ExrEncoder encoder;
    return encoder.write(sink, image, error);
}

// write() asks the pool for its size on each call, so a new count applies from the next image.
void setExrThreads(int threads) { Imf::setGlobalThreadCount(threads); }

int exrThreads() { return Imf::globalThreadCount(); }

}  // namespace pelagon::formats
