// Whether a grid fits in the memory this program may have, checked before the
// grid is made, and the one line every subcommand and worker gives when it does
// not: "the grid (N x N) does not fit in memory".
//
// Linux overcommits: a grid larger than the machine is not refused by the
// allocator but killed later by the out-of-memory killer. So a command compares
// its estimate with the room MemoryRoom.h reads (physical memory plus swap, the
// control groups' limits, which is what a farm job is given, and the address
// space its limit leaves) and refuses what cannot fit. What the allocator still
// refuses later (std::bad_alloc) gives the same line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/ocean/MemoryRoom.h"

namespace pelagon::cli {

// The ocean object at a grid of n cells a side: its six spectral and transform
// arrays and its mesh (vertices, texture vertices, faces).
std::uint64_t oceanObjectBytes(int gridCells);
// The fields and maps of the surface taken from that mesh (tools/surface).
std::uint64_t surfaceBytes(int gridCells);

// "the grid (N x N) does not fit in memory".
std::string gridDoesNotFit(int gridCells);
// Nothing when bytes fit into the room of this process; else gridDoesNotFit with
// the estimate and the limit: "... (about 21.5 GB needed, 8.0 GB allowed by
// the control group's memory limit)".
std::optional<std::string> checkGridMemory(int gridCells, std::uint64_t bytes);
// The same against a room already read.
std::optional<std::string> checkGridMemory(int gridCells, std::uint64_t bytes, const MemoryRoom& room);

// "12.3 MB", "512 bytes".
std::string describeBytes(std::uint64_t bytes);

}  // namespace pelagon::cli
