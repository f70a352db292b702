// The mount of a folder on Linux: statfs's magic number, and the folder's line
// of /proc/self/mountinfo.
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "tools/bake/folder/ShareLocks.h"

namespace pelagon::bake {

namespace {

// The line of the mount on top at path: of those of its device, the last
// (the latest mounted) whose mount point holds the path; else the last of its
// device.
MountLine mountOf(const std::string& path, dev_t device) {
    std::ifstream in("/proc/self/mountinfo");
    MountLine found, onDevice;
    std::string line;
    while (std::getline(in, line)) {
        std::optional<MountLine> m = parseMountLine(line);
        if (!m || m->major != major(device) || m->minor != minor(device)) continue;
        onDevice = *m;
        const std::string& point = m->mountPoint;
        if (path == point || point == "/" ||
            (path.compare(0, point.size(), point) == 0 && path.size() > point.size() && path[point.size()] == '/'))
            found = *m;
    }
    return found.type.empty() ? onDevice : found;
}

}  // namespace

std::optional<std::string> unsharedLocksRefusal(const std::string& dir) {
    // A folder not made yet is judged by the nearest one above it that is.
    std::error_code failed;
    std::filesystem::path existing = std::filesystem::absolute(dir, failed);
    while (!failed && !std::filesystem::exists(existing, failed) && existing.has_relative_path())
        existing = existing.parent_path();
    struct statfs fs {};
    struct stat st {};
    if (failed || statfs(existing.c_str(), &fs) != 0 || stat(existing.c_str(), &st) != 0) return std::nullopt;
    const std::string path = std::filesystem::canonical(existing, failed).string();
    const ShareLocks share =
        judgeShare(std::uint32_t(fs.f_type), mountOf(failed ? existing.string() : path, st.st_dev));
    if (share.carried) return std::nullopt;
    return unsharedLocksText(dir, share);
}

}  // namespace pelagon::bake
