// The free space on Windows: what GetDiskFreeSpaceEx gives the caller (its
// quota taken into account).
#include "io/FreeSpace.h"

#include <windows.h>

namespace pelagon::io {

std::optional<std::uint64_t> freeBytesOfFolder(const std::string& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return std::uint64_t(available.QuadPart);
}

}  // namespace pelagon::io
