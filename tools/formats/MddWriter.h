// Point caches in the MDD layout (all big-endian):
//
//   int32 number of frames F
//   int32 number of points P
//   F float32 frame times, in seconds
//   F frames, one after another: x, y, z float32 per point
//
// Every frame has the same size, so frame k begins at a known offset and the
// frames of one file can be written in any order, by different processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/Point.h"

namespace pelagon::formats {

struct MddLayout {
    std::int32_t frames = 0;
    std::int32_t points = 0;

    std::uint64_t headerBytes() const { return 8 + 4 * std::uint64_t(frames); }
    std::uint64_t frameBytes() const { return std::uint64_t(points) * 12; }
    std::uint64_t frameOffset(std::int32_t frame) const { return headerBytes() + std::uint64_t(frame) * frameBytes(); }
    std::uint64_t fileBytes() const { return frameOffset(frames); }
};

// The header: the two counts and the frame times (times.size() must be frames).
std::string mddHeader(const MddLayout& layout, const std::vector<float>& times);

// One frame: the points' coordinates, 12 bytes per point.
std::string mddFrame(const Point3* points, std::int32_t count);

}  // namespace pelagon::formats
