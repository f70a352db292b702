/*
 * Turns a point-cache layout and its points into the bytes of the file, leaving the writing to the
 * caller. pc2Layout or mddLayout fills the layout, pointCacheHeader makes the header from it and
 * pointCacheFrame makes one frame, which belongs at the layout's frameOffset. Header and frames
 * must come from the same layout, since its format decides the byte order of both.
 */
#include "tools/formats/PointCacheWriter.h"

#include <utility>

#include "tools/formats/ByteOrder.h"

namespace pelagon::formats {

namespace {

ByteOrder orderOf(const PointCacheLayout& layout) {
    return layout.format == PointCacheFormat::Pc2 ? ByteOrder::Little : ByteOrder::Big;
}

}  // namespace

PointCacheLayout pc2Layout(std::int32_t points, float startFrame, float sampleRate, std::int32_t samples) {
    PointCacheLayout layout;
    layout.format = PointCacheFormat::Pc2;
    layout.points = points;
    layout.frames = samples;
    layout.startFrame = startFrame;
    layout.sampleRate = sampleRate;
    return layout;
}

PointCacheLayout mddLayout(std::int32_t points, std::vector<float> times) {
    PointCacheLayout layout;
    layout.format = PointCacheFormat::Mdd;
    layout.points = points;
    // Counted before the move on the next line empties the vector. With 3 times and 10 points the
    // header takes 8 + 12 = 20 bytes and a frame 120, so frame 2 starts at 260.
    layout.frames = static_cast<std::int32_t>(times.size());
    layout.times = std::move(times);
    return layout;
}

std::string pointCacheHeader(const PointCacheLayout& layout) {
    std::string bytes(layout.headerBytes(), '\0');
    const ByteOrder order = orderOf(layout);
    if (layout.format == PointCacheFormat::Pc2) {
        static const char kSignature[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
        // The length is given explicitly so that the terminating zero is copied too.
        bytes.replace(0, 12, kSignature, 12);
        put32(&bytes[12], std::uint32_t{1}, order);
        put32(&bytes[16], static_cast<std::uint32_t>(layout.points), order);
        put32(&bytes[20], layout.startFrame, order);
        put32(&bytes[24], layout.sampleRate, order);
        put32(&bytes[28], static_cast<std::uint32_t>(layout.frames), order);
    } else {
        put32(&bytes[0], static_cast<std::uint32_t>(layout.frames), order);
        put32(&bytes[4], static_cast<std::uint32_t>(layout.points), order);
        // Bounded by frames as well, because the header has room for only that many times.
        for (std::int32_t k = 0; k < layout.frames && std::size_t(k) < layout.times.size(); ++k)
            put32(&bytes[8 + 4 * std::size_t(k)], layout.times[std::size_t(k)], order);
    }
    return bytes;
}

// The count is not compared with the layout: it must equal layout.points, or the frame will not
// fill its slot exactly, and it must not be negative.
std::string pointCacheFrame(const PointCacheLayout& layout, const Point3* points, std::int32_t count) {
    std::string bytes(std::size_t(count) * 12, '\0');
    const ByteOrder order = orderOf(layout);
    char* out = bytes.data();
    for (std::int32_t i = 0; i < count; ++i, out += 12) {
        put32(out, points[i].x, order);
        put32(out + 4, points[i].y, order);
        put32(out + 8, points[i].z, order);
    }
    return bytes;
}

}  // namespace pelagon::formats
