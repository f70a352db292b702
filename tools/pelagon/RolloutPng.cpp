#include "tools/pelagon/RolloutPng.h"

#include <array>

namespace pelagon::tool {
namespace {

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void putBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFFu));
}

void putChunk(std::string& out, const char type[4], const std::string& data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    putBigEndian(out, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// Deflate bits, least significant first, in whole bytes at the end.
class BitWriter {
public:
    explicit BitWriter(std::string& o) : out(o) {}
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            current |= ((value >> i) & 1u) << used;
            if (++used == 8) flushByte();
        }
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits((value >> i) & 1u, 1);
    }
    void finish() {
        if (used > 0) flushByte();
    }

private:
    void flushByte() {
        out.push_back(static_cast<char>(current));
        current = 0;
        used = 0;
    }
    std::string& out;
    std::uint32_t current = 0;
    int used = 0;
};

// A symbol of the fixed literal/length code (0-287).
void putSymbol(BitWriter& w, unsigned symbol) {
    if (symbol < 144) {
        w.code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        w.code(0x190 + (symbol - 144), 9);
    } else if (symbol < 280) {
        w.code(symbol - 256, 7);
    } else {
        w.code(0xC0 + (symbol - 280), 8);
    }
}

// A copy of the previous byte, length 3-258 (distance 1: distance code 0).
void putRepeat(BitWriter& w, unsigned length) {
    static const unsigned base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    unsigned c = 28;
    while (base[c] > length) --c;
    putSymbol(w, 257 + c);
    w.bits(length - base[c], extra[c]);
    w.code(0, 5);
}

// A zlib stream (deflate, no dictionary) of one block with the fixed codes, in
// which every run of a repeated byte is a copy of the byte before it.
std::string zlibCompressed(const std::string& raw) {
    std::string z;
    z.push_back(static_cast<char>(0x78));
    z.push_back(static_cast<char>(0x01));  // 32K window; 0x7801 is a multiple of 31
    BitWriter w(z);
    w.bits(1, 1);  // last block
    w.bits(1, 2);  // fixed codes
    const std::size_t n = raw.size();
    for (std::size_t i = 0; i < n;) {
        const char byte = raw[i];
        putSymbol(w, static_cast<std::uint8_t>(byte));
        ++i;
        std::size_t run = 0;
        while (i + run < n && raw[i + run] == byte && run < 258) ++run;
        if (run >= 3) {
            putRepeat(w, static_cast<unsigned>(run));
            i += run;
        }
    }
    putSymbol(w, 256);  // end of block
    w.finish();
    putBigEndian(z, Adler32(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
    return z;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = crcTable()[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t n, std::uint32_t adler) {
    std::uint32_t a = adler & 0xFFFFu;
    std::uint32_t b = adler >> 16;
    for (std::size_t i = 0; i < n; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

std::string EncodePng(const RolloutImage& image) {
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    // Each row with filter "Up" (2): the difference from the row above, which
    // turns the flat areas of a page into runs of zeros.
    std::string raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(static_cast<char>(2));
        const std::uint8_t* row = image.rgb.data() + static_cast<std::size_t>(y) * stride;
        for (std::size_t i = 0; i < stride; ++i) {
            const std::uint8_t above = y > 0 ? row[i - stride] : 0;
            raw.push_back(static_cast<char>(static_cast<std::uint8_t>(row[i] - above)));
        }
    }

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(image.width));
    putBigEndian(header, static_cast<std::uint32_t>(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filters, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlibCompressed(raw));
    putChunk(png, "IEND", std::string());
    return png;
}

}  // namespace pelagon::tool
