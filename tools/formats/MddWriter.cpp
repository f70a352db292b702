/*
 * Builds the header and the frames of a point cache as big-endian byte strings, with the sizes
 * MddLayout computes.
 */
#include "tools/formats/MddWriter.h"

#include "tools/formats/ByteOrder.h"

namespace pelagon::formats {

std::string mddHeader(const MddLayout& layout, const std::vector<float>& times) {
    std::string bytes(layout.headerBytes(), '\0');
    putBig32(&bytes[0], static_cast<std::uint32_t>(layout.frames));
    putBig32(&bytes[4], static_cast<std::uint32_t>(layout.points));
    // A frame without a time keeps the zero bytes the string was filled with.
    for (std::int32_t k = 0; k < layout.frames && std::size_t(k) < times.size(); ++k)
        putBig32(&bytes[8 + 4 * std::size_t(k)], bitsOf(times[std::size_t(k)]));
    return bytes;
}

std::string mddFrame(const Point3* points, std::int32_t count) {
    std::string bytes(std::size_t(count) * 12, '\0');
    char* out = bytes.data();
    // Point i starts at byte 12 * i, so point 2 has x at 24, y at 28 and z at 32.
    for (std::int32_t i = 0; i < count; ++i, out += 12) {
        putBig32(out, bitsOf(points[i].x));
        putBig32(out + 4, bitsOf(points[i].y));
        putBig32(out + 8, bitsOf(points[i].z));
    }
    return bytes;
}

}  // namespace pelagon::formats
