#include "io/FreeSpace.h"

#include <sys/statvfs.h>

namespace pelagon::io {

std::optional<std::uint64_t> freeBytesOfFolder(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    return std::uint64_t(fs.f_bavail) * std::uint64_t(fs.f_frsize);
}

}  // namespace pelagon::io
