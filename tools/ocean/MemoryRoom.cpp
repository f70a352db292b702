#include "tools/ocean/MemoryRoom.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace pelagon::cli {

namespace {


// A number from the start of a file ("max" or anything else: nothing).
std::optional<std::uint64_t> numberIn(const std::string& path) {
    std::ifstream in(path);
    unsigned long long value = 0;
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
        in.ignore(1 << 10, '\n');
    }
    if (found == 0) return std::nullopt;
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
    if (statm >> pages) used = std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGESIZE));
    return used < limit.rlim_cur ? std::uint64_t(limit.rlim_cur) - used : 0;
}

}  // namespace

MemoryRoom roomForProcesses() {
    MemoryRoom room;
    if (std::optional<std::uint64_t> v = memoryAndSwap()) room.lower(*v, "physical memory and swap");
    if (std::optional<std::uint64_t> v = controlGroupLimit()) room.lower(*v, "the control group's memory limit");
    return room;
}

MemoryRoom roomForThisProcess() {
    MemoryRoom room = roomForProcesses();
    if (std::optional<std::uint64_t> v = addressSpaceLeft()) room.lower(*v, "the address-space limit");
    return room;
}

}  // namespace pelagon::cli
