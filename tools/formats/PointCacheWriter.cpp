/*
 * Builds point cache headers and frames as byte strings for both PC2 and MDD. A layout made by
 * pc2Layout or mddLayout picks the byte order once, through wordsOf, and the same layout gives the
 * offsets at which the strings belong.
 */
#include "tools/formats/PointCacheWriter.h"

#include <utility>

#include "tools/formats/ByteOrder.h"

namespace pelagon::formats {

namespace {

using PutWord = void (*)(char*, std::uint32_t);

PutWord wordsOf(const PointCacheLayout& layout) {
    return layout.format == PointCacheFormat::Pc2 ? putLittle32 : putBig32;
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
    // The count is read before the move below empties times.
    layout.frames = static_cast<std::int32_t>(times.size());
    layout.times = std::move(times);
    return layout;
}

std::string pointCacheHeader(const PointCacheLayout& layout) {
    // The zero fill also stands for any MDD time that the layout does not supply.
    std::string bytes(layout.headerBytes(), '\0');
    const PutWord put = wordsOf(layout);
    if (layout.format == PointCacheFormat::Pc2) {
        static const char kSignature[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
        bytes.replace(0, 12, kSignature, 12);
        put(&bytes[12], 1);
        put(&bytes[16], static_cast<std::uint32_t>(layout.points));
        put(&bytes[20], bitsOf(layout.startFrame));
        put(&bytes[24], bitsOf(layout.sampleRate));
        put(&bytes[28], static_cast<std::uint32_t>(layout.frames));
    } else {
        put(&bytes[0], static_cast<std::uint32_t>(layout.frames));
        put(&bytes[4], static_cast<std::uint32_t>(layout.points));
        // The first bound keeps the writes inside the header, the second keeps the reads inside
        // times. With 3 frames the header has 20 bytes and the last time sits at byte 16.
        for (std::int32_t k = 0; k < layout.frames && std::size_t(k) < layout.times.size(); ++k)
            put(&bytes[8 + 4 * std::size_t(k)], bitsOf(layout.times[std::size_t(k)]));
    }
    return bytes;
}

// For the frame to fill its slot in the file, count must equal layout.points, from which
// frameOffset is worked out.
std::string pointCacheFrame(const PointCacheLayout& layout, const Point3* points, std::int32_t count) {
    std::string bytes(std::size_t(count) * 12, '\0');
    const PutWord put = wordsOf(layout);
    char* out = bytes.data();
    for (std::int32_t i = 0; i < count; ++i, out += 12) {
        put(out, bitsOf(points[i].x));
        put(out + 4, bitsOf(points[i].y));
        put(out + 8, bitsOf(points[i].z));
    }
    return bytes;
}

}  // namespace pelagon::formats
