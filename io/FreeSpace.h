// The free space of the file system a path is or would be made on, as an
// unprivileged writer may use it: the path's nearest existing folder (the path
// itself, or the folder it would be made in, and so up), asked of the system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pelagon::io {

struct FreeSpace {
    std::uint64_t bytes = 0;  // what a writer may still use
    std::string folder;       // the existing folder asked about
};

// The bytes a writer may still use on the file system of an existing folder
// (statvfs's f_bavail blocks; GetDiskFreeSpaceEx's caller's share on
// Windows); nothing when the system refuses or the file system has no blocks
// to count (a kernel's file systems such as /proc).
std::optional<std::uint64_t> freeBytesOfFolder(const std::string& folder);

// The nearest existing folder of path: path itself when it is one, else the
// folder it lies in, and so up ("." for a bare name).
inline std::string nearestExistingFolder(const std::string& path) {
    std::filesystem::path at = path.empty() ? std::filesystem::path(".") : std::filesystem::path(path);
    std::error_code failed;
    while (!std::filesystem::is_directory(at, failed)) {
        std::filesystem::path up = at.parent_path();
        if (up.empty()) return ".";
        if (up == at) break;
        at = up;
    }
    return at.string();
}

// Nothing when the system refuses.
inline std::optional<FreeSpace> freeSpaceFor(const std::string& path) {
    FreeSpace space;
    space.folder = nearestExistingFolder(path);
    std::optional<std::uint64_t> bytes = freeBytesOfFolder(space.folder);
    if (!bytes) return std::nullopt;
    space.bytes = *bytes;
    return space;
}

}  // namespace pelagon::io
