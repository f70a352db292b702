// The tests' own readers of the two point-cache layouts, written from the
// layouts alone: PC2 little-endian, MDD big-endian. Each checks the sizes and
// says what is wrong in error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wave/FloatBits.h"

namespace pelagon::testing {

// Builds the value by shifts, so the machine's own order does not matter: 00 00 80 3F gives
// 0x3F800000, which is 1.0f. The bytes are unsigned, so those from 0x80 up are not sign-extended,
// and each is widened before it is shifted.
inline std::uint32_t little32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// The mirror of little32: here 3F 80 00 00 gives 0x3F800000.
inline std::uint32_t big32(const unsigned char* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}

struct Pc2Contents {
    std::string signature;  // the first 12 bytes
    std::int32_t version = 0, points = 0, samples = 0;
    float startFrame = 0, sampleRate = 0;
    std::vector<float> coordinates;  // samples * points * 3
    std::string error;
};

// On a size mismatch the header fields stay filled in and coordinates stays empty, so callers
// check error first.
inline Pc2Contents readPc2(std::string_view bytes) {
    Pc2Contents c;
    if (bytes.size() < 32) {
        c.error = "shorter than the 32-byte header";
        return c;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    c.signature.assign(bytes.data(), 12);
    c.version = std::int32_t(little32(p + 12));
    c.points = std::int32_t(little32(p + 16));
    c.startFrame = floatOf(little32(p + 20));
    c.sampleRate = floatOf(little32(p + 24));
    c.samples = std::int32_t(little32(p + 28));
    // Each point takes three 4-byte floats. The product is formed in 64 bits so that large counts
    // do not wrap: 4 samples of 37 points give 32 + 4 * 37 * 12 = 1808.
    const std::uint64_t expected = 32 + std::uint64_t(c.samples) * std::uint64_t(c.points) * 12;
    if (bytes.size() != expected) {
        c.error = "size " + std::to_string(bytes.size()) + ", header says " + std::to_string(expected);
        return c;
    }
    // The size check leaves a whole number of floats after the header, so the last read ends
    // exactly at the end.
    for (std::size_t at = 32; at < bytes.size(); at += 4) c.coordinates.push_back(floatOf(little32(p + at)));
    return c;
}

struct MddContents {
    std::int32_t frames = 0, points = 0;
    std::vector<float> times;
    std::vector<float> coordinates;  // frames * points * 3
    std::string error;
};

// MDD has no signature to check; the file is recognised only by its size agreeing with its two
// counts.
inline MddContents readMdd(std::string_view bytes) {
    MddContents c;
    if (bytes.size() < 8) {
        c.error = "shorter than the two counts";
        return c;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    c.frames = std::int32_t(big32(p));
    c.points = std::int32_t(big32(p + 4));
    // The header grows with the frames, one time for each: 3 frames make 8 + 12 = 20 bytes, and
    // with 25 points the file is 20 + 900 = 920.
    const std::uint64_t header = 8 + 4 * std::uint64_t(c.frames);
    const std::uint64_t expected = header + std::uint64_t(c.frames) * std::uint64_t(c.points) * 12;
    if (bytes.size() != expected) {
        c.error = "size " + std::to_string(bytes.size()) + ", header says " + std::to_string(expected);
        return c;
    }
    for (std::size_t at = 8; at < header; at += 4) c.times.push_back(floatOf(big32(p + at)));
    for (std::size_t at = header; at < bytes.size(); at += 4) c.coordinates.push_back(floatOf(big32(p + at)));
    return c;
}

}  // namespace pelagon::testing
