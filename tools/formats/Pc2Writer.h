// Point caches in the PC2 layout (all little-endian):
//
//   offset  size  field
//        0    12  signature "POINTCACHE2" and its terminating zero
//       12     4  int32 version, 1
//       16     4  int32 number of points
//       20     4  float32 start frame
//       24     4  float32 sample rate, in frames per sample
//       28     4  int32 number of samples
//       32         samples, one after another: x, y, z float32 per point
//
// Every sample has the same size, so sample s begins at a known offset and the
// samples of one file can be written in any order, by different processes.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/Point.h"

namespace pelagon::formats {

struct Pc2Layout {
    std::int32_t points = 0;
    float startFrame = 0.0f;
    float sampleRate = 1.0f;  // frames per sample
    std::int32_t samples = 0;

    static constexpr std::uint64_t kHeaderBytes = 32;
    std::uint64_t sampleBytes() const { return std::uint64_t(points) * 12; }
    std::uint64_t sampleOffset(std::int32_t sample) const { return kHeaderBytes + std::uint64_t(sample) * sampleBytes(); }
    std::uint64_t fileBytes() const { return sampleOffset(samples); }
};

// The 32 header bytes.
std::string pc2Header(const Pc2Layout& layout);

// One sample: the points' coordinates, 12 bytes per point.
std::string pc2Sample(const Point3* points, std::int32_t count);

}  // namespace pelagon::formats
