// Point caches: the points of a mesh frame by frame, in one of two layouts that
// differ only in their headers and their byte order.
//
// PC2 (all little-endian):
//   offset  size  field
//        0    12  signature "POINTCACHE2" and its terminating zero
//       12     4  int32 version, 1
//       16     4  int32 number of points
//       20     4  float32 start frame
//       24     4  float32 sample rate, in frames per sample
//       28     4  int32 number of samples
//       32         samples
//
// MDD (all big-endian):
//   int32 number of frames F
//   int32 number of points P
//   F float32 frame times, in seconds
//   F frames
//
// Then one frame (PC2: sample) after another: x, y, z float32 per point. Every
// frame has the same size, so frame k begins at a known offset and the frames
// of one file can be written in any order, by different processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/Point.h"

namespace pelagon::formats {

enum class PointCacheFormat { Pc2, Mdd };

struct PointCacheLayout {
    PointCacheFormat format = PointCacheFormat::Pc2;
    std::int32_t points = 0;
    std::int32_t frames = 0;   // PC2: samples
    float startFrame = 0.0f;   // PC2: the frame of the first sample
    float sampleRate = 1.0f;   // PC2: frames per sample
    std::vector<float> times;  // MDD: the time of each frame, in seconds

    std::uint64_t headerBytes() const { return format == PointCacheFormat::Pc2 ? 32 : 8 + 4 * std::uint64_t(frames); }
    std::uint64_t frameBytes() const { return std::uint64_t(points) * 12; }
    std::uint64_t frameOffset(std::int32_t frame) const { return headerBytes() + std::uint64_t(frame) * frameBytes(); }
    std::uint64_t fileBytes() const { return frameOffset(frames); }
};

// The layouts of a cache of frames (PC2: samples) starting at startFrame, one
// frame per sample; and of one whose frames are at times.
PointCacheLayout pc2Layout(std::int32_t points, float startFrame, float sampleRate, std::int32_t samples);
PointCacheLayout mddLayout(std::int32_t points, std::vector<float> times);

// The header, headerBytes() long (MDD: the first `frames` times, zeros for any
// missing).
std::string pointCacheHeader(const PointCacheLayout& layout);

// One frame: the points' coordinates, 12 bytes per point, in the layout's byte
// order.
std::string pointCacheFrame(const PointCacheLayout& layout, const Point3* points, std::int32_t count);

}  // namespace pelagon::formats
