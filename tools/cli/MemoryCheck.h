// Whether a grid fits in the memory this program may have, checked before the
// grid is made, and the one line every subcommand and worker gives when it does
// not: "the grid (N x N) does not fit in memory".
//
// Linux overcommits: a grid larger than the machine is not refused by the
// allocator but killed later by the out-of-memory killer. So a command compares
// its estimate with the least of
//   - physical memory plus swap (/proc/meminfo),
//   - the memory.max of its control group and of every group above it (cgroup v2;
//     memory.limit_in_bytes with cgroup v1), which is what a farm job is given,
//   - the address space its limit (RLIMIT_AS, ulimit -v) leaves beside what the
//     process already maps (one process only; workers each have their own),
// and refuses what cannot fit. What the allocator still refuses later
// (std::bad_alloc) gives the same line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelagon::cli {

// The ocean object at a grid of n cells a side: its six spectral and transform
// arrays and its mesh (vertices, texture vertices, faces).
std::uint64_t oceanObjectBytes(int gridCells);
// The fields and maps of the surface taken from that mesh (tools/surface).
std::uint64_t surfaceBytes(int gridCells);

struct MemoryRoom {
    std::uint64_t bytes = UINT64_MAX;  // UINT64_MAX: no limit could be read
    std::string limit;                 // which limit: "physical memory and swap", ...
};
// The room of a group of processes (a bake and its workers): physical memory
// plus swap and the control groups' limits.
MemoryRoom roomForProcesses();
// The room of this one process: that, and its address-space limit.
MemoryRoom roomForThisProcess();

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
