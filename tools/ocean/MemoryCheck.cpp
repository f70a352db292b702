/*
 * Estimates the bytes a grid needs by arithmetic alone, compares them with the room available, and
 * words the refusal when they do not fit. Nothing is allocated for the grid, so the check can come
 * before it is made.
 */
#include "tools/ocean/MemoryCheck.h"

#include <cstdio>

namespace pelagon::cli {

std::uint64_t oceanObjectBytes(int gridCells) {
    const std::uint64_t n = std::uint64_t(gridCells);
    // With n = 2 there are 4 texels, 9 vertices and 12 faces, giving 160 + 216 + 240 = 616 bytes.
    const std::uint64_t texels = n * n, vertices = (n + 1) * (n + 1), faces = 2 * n * (n + 1);
    return 40 * texels + 24 * vertices + 20 * faces;
}

std::uint64_t surfaceBytes(int gridCells) {
    const std::uint64_t n = std::uint64_t(gridCells);
    return 32 * n * n;
}

std::string gridDoesNotFit(int gridCells) {
    const std::string side = std::to_string(gridCells);
    return "the grid (" + side + " x " + side + ") does not fit in memory";
}

std::optional<std::string> checkGridMemory(int gridCells, std::uint64_t bytes, const MemoryRoom& room) {
    // An estimate exactly equal to the room still fits.
    if (bytes <= room.bytes) return std::nullopt;
    return gridDoesNotFit(gridCells) + " (about " + describeBytes(bytes) + " needed, " + describeBytes(room.bytes) +
           " allowed by " + room.limit + ")";
}

std::optional<std::string> checkGridMemory(int gridCells, std::uint64_t bytes) {
    return checkGridMemory(gridCells, bytes, roomForThisProcess());
}

std::string describeBytes(std::uint64_t bytes) {
    char text[32];
    // Units are decimal, and bytes are kept up to 9999: 10000 reads "10.0 kB".
    if (bytes < 10000) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1000000ull) std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
    else if (bytes < 1000000000ull) std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    return text;
}

}  // namespace pelagon::cli
