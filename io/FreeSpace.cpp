#include "io/FreeSpace.h"

#include <sys/statvfs.h>

namespace pelagon::io {

std::optional<std::uint64_t> freeBytesOfFolder(const std::string& folder) {
    struct statvfs fs {};
    // A file system of no blocks (/proc, /sys) tells nothing of space.
    if (::statvfs(folder.c_str(), &fs) != 0 || fs.f_blocks == 0) return std::nullopt;
    return std::uint64_t(fs.f_bavail) * std::uint64_t(fs.f_frsize);
}

}  // namespace pelagon::io
