/*
 * Builds the header and the samples of a PC2 point cache as byte strings, one 32-bit little-endian
 * word at a time. Nothing here touches a file: Pc2Layout gives the offset at which each string
 * belongs.
 */
#include "tools/formats/Pc2Writer.h"

#include "tools/formats/ByteOrder.h"

namespace pelagon::formats {

std::string pc2Header(const Pc2Layout& layout) {
    std::string bytes(Pc2Layout::kHeaderBytes, '\0');
    static const char kSignature[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
    bytes.replace(0, 12, kSignature, 12);
    putLittle32(&bytes[12], 1);
    putLittle32(&bytes[16], static_cast<std::uint32_t>(layout.points));
    putLittle32(&bytes[20], bitsOf(layout.startFrame));
    putLittle32(&bytes[24], bitsOf(layout.sampleRate));
    putLittle32(&bytes[28], static_cast<std::uint32_t>(layout.samples));
    return bytes;
}

std::string pc2Sample(const Point3* points, std::int32_t count) {
    // A count of 0 gives an empty string; a count of 2 gives 24 bytes, with the second point at
    // byte 12.
    std::string bytes(std::size_t(count) * 12, '\0');
    char* out = bytes.data();
    for (std::int32_t i = 0; i < count; ++i, out += 12) {
        putLittle32(out, bitsOf(points[i].x));
        putLittle32(out + 4, bitsOf(points[i].y));
        putLittle32(out + 8, bitsOf(points[i].z));
    }
    return bytes;
}

}  // namespace pelagon::formats
