/*
 * Estimates how many bytes a grid will take and compares that with the smallest limit the platform
 * reports. A MemoryRoom starts unlimited, and every reading goes through lower, so the tightest
 * limit wins and carries its name into the refusal message. A reading that fails is left out
 * instead of counting as zero. The room of one process begins as the room for a group and is then
 * narrowed by the address space.
 */
#include "tools/cli/MemoryCheck.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/resource.h>
#  include <unistd.h>
#endif

namespace pelagon::cli {

namespace {

// The comparison is strict, so on a tie the limit read first keeps its name.
void lower(MemoryRoom& room, std::uint64_t bytes, const std::string& limit) {
    if (bytes < room.bytes) {
        room.bytes = bytes;
        room.limit = limit;
    }
}

#if !defined(_WIN32)

// A number from the start of a file ("max" or anything else: nothing).
std::optional<std::uint64_t> numberIn(const std::string& path) {
    std::ifstream in(path);
    unsigned long long value = 0;
    // The text "max" fails the extraction just as a missing file does, so an unlimited group sets
    // no limit.
    if (!(in >> value)) return std::nullopt;
    return value;
}

// MemTotal + SwapTotal, in bytes.
std::optional<std::uint64_t> memoryAndSwap() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    unsigned long long kib = 0, total = 0;
    int found = 0;
    while (in >> key >> kib) {
        if (key == "MemTotal:" || key == "SwapTotal:") {
            total += kib;
            ++found;
        }
        // Skips the unit and the line end, so the next pass starts on a key. Lines without a unit
        // have only the line end left to skip.
        in.ignore(1 << 10, '\n');
    }
    // Returning zero here would refuse every grid, so an unreadable file gives no limit instead.
    if (found == 0) return std::nullopt;
    // The file counts in units of 1024 bytes: 16384 becomes 16777216.
    return std::uint64_t(total) << 10;
}

// Where the control-group file systems are mounted: cgroup2, and cgroup (v1)
// with the memory controller.
struct ControlGroupMounts {
    std::string unified, memory;
};
ControlGroupMounts controlGroupMounts() {
    ControlGroupMounts mounts;
    std::ifstream in("/proc/self/mounts");
    std::string device, point, type, options, rest;
    // The getline takes the remaining fields of the mount line, which keeps the next four reads
    // aligned with a new line.
    while (in >> device >> point >> type >> options && std::getline(in, rest)) {
        if (type == "cgroup2" && mounts.unified.empty()) mounts.unified = point;
        if (type == "cgroup" && mounts.memory.empty()) {
            std::stringstream names(options);
            std::string name;
            while (std::getline(names, name, ',')) {
                if (name == "memory") mounts.memory = point;
            }
        }
    }
    return mounts;
}

// The least limit of this process's control group and its ancestors: memory.max
// with cgroup v2 (the line "0::/PATH" of /proc/self/cgroup), memory.limit_in_bytes
// of the v1 memory controller ("N:memory:/PATH"). An unlimited group reads
// "max" (v2) or a value near 2^63 (v1).
std::optional<std::uint64_t> controlGroupLimit() {
    const ControlGroupMounts mounts = controlGroupMounts();
    std::optional<std::uint64_t> least;
    // Climbs from the group to the root of the mount, because a parent's limit binds its children
    // too. For "/a/b" it reads the file under base/a/b, then base/a, then base itself. A level
    // whose file is missing or not a number is passed over.
    auto consider = [&least](const std::string& base, std::string path, const char* file) {
        if (base.empty()) return;
        while (true) {
            if (std::optional<std::uint64_t> v = numberIn(base + (path == "/" ? "" : path) + "/" + file)) {
                if (!least || *v < *least) least = *v;
            }
            if (path == "/" || path.empty()) break;
            const std::size_t slash = path.rfind('/');
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
    };
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        // Only the first two colons separate fields, so a path may contain colons itself. For
        // "0::/a", first is 1 and second is 2, which leaves the controllers empty and the path
        // "/a". Without a first colon, first + 1 wraps to 0 and the second search fails as well.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/') continue;
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            consider(mounts.unified, path, "memory.max");
        } else {
            std::stringstream names(controllers);
            std::string name;
            // One v1 line may name several controllers, separated by commas.
            while (std::getline(names, name, ',')) {
                if (name == "memory") consider(mounts.memory, path, "memory.limit_in_bytes");
            }
        }
    }
    return least;
}

// What RLIMIT_AS leaves beside the address space already mapped.
std::optional<std::uint64_t> addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    std::uint64_t used = 0;
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    // The first number of statm is the total mapped size in pages. If it cannot be read, used
    // stays 0 and the whole limit counts as free.
    if (statm >> pages) used = std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGESIZE));
    // The subtraction is unsigned, so a process already at or over its limit must give 0 instead
    // of wrapping to a huge room.
    return used < limit.rlim_cur ? std::uint64_t(limit.rlim_cur) - used : 0;
}

#endif

}  // namespace

std::uint64_t oceanObjectBytes(int gridCells) {
    // Widened before any product is formed: at 65536 cells a side, n * n is 4294967296, which no
    // longer fits in 32 bits.
    const std::uint64_t n = std::uint64_t(gridCells);
    const std::uint64_t texels = n * n, vertices = (n + 1) * (n + 1), faces = 2 * n * (n + 1);
    return 40 * texels + 24 * vertices + 20 * faces;
}

std::uint64_t surfaceBytes(int gridCells) {
    const std::uint64_t n = std::uint64_t(gridCells);
    // At 1024 cells a side this is 33554432 bytes, which describeBytes shows as "33.6 MB".
    return 32 * n * n;
}

MemoryRoom roomForProcesses() {
    MemoryRoom room;
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) lower(room, status.ullTotalPageFile, "physical memory and the page file");
#else
    if (std::optional<std::uint64_t> v = memoryAndSwap()) lower(room, *v, "physical memory and swap");
    if (std::optional<std::uint64_t> v = controlGroupLimit()) lower(room, *v, "the control group's memory limit");
#endif
    return room;
}

MemoryRoom roomForThisProcess() {
    MemoryRoom room = roomForProcesses();
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) lower(room, status.ullAvailVirtual, "the address space left");
#else
    if (std::optional<std::uint64_t> v = addressSpaceLeft()) lower(room, *v, "the address-space limit");
#endif
    return room;
}

std::string gridDoesNotFit(int gridCells) {
    const std::string side = std::to_string(gridCells);
    return "the grid (" + side + " x " + side + ") does not fit in memory";
}

std::optional<std::string> checkGridMemory(int gridCells, std::uint64_t bytes, const MemoryRoom& room) {
    // An exact fit passes, and a room with no readable limit (UINT64_MAX) lets every estimate
    // through.
    if (bytes <= room.bytes) return std::nullopt;
    return gridDoesNotFit(gridCells) + " (about " + describeBytes(bytes) + " needed, " + describeBytes(room.bytes) +
           " allowed by " + room.limit + ")";
}

std::optional<std::string> checkGridMemory(int gridCells, std::uint64_t bytes) {
    // Reads the limits afresh on each call. To test several grids against the same figures, read
    // the room once and pass it in.
    return checkGridMemory(gridCells, bytes, roomForThisProcess());
}

std::string describeBytes(std::uint64_t bytes) {
    char text[32];
    // Units are decimal, not powers of 1024. Counts below 10000 are printed exactly, so 9999 gives
    // "9999 bytes" while 10000 gives "10.0 kB".
    if (bytes < 10000) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1000000ull) std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
    else if (bytes < 1000000000ull) std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    return text;
}

}  // namespace pelagon::cli
