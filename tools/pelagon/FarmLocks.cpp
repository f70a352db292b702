#include "tools/pelagon/FarmLocks.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace pelagon::tool {

// The byte-range lock of the file's first byte that every holder takes beside
// its flock, asked for the lock that would meet it: F_OFD_GETLK answers for
// every other open file, this process's included, and takes nothing.
bool lockHeld(const std::string& path, bool exclusiveOnly) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock range = {};
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    range.l_type = exclusiveOnly ? F_RDLCK : F_WRLCK;
    int command = F_GETLK;
#if defined(F_OFD_GETLK)
    command = F_OFD_GETLK;
#endif
    int r;
    while ((r = ::fcntl(fd, command, &range)) != 0 && errno == EINTR) {
    }
#if defined(F_OFD_GETLK)
    if (r != 0 && errno == EINVAL) {
        range.l_pid = 0;
        r = ::fcntl(fd, F_GETLK, &range);
    }
#endif
    ::close(fd);
    return r == 0 && range.l_type != F_UNLCK;
}

}  // namespace pelagon::tool
