#include "tools/bake/FolderLock.h"

#include <cerrno>
#include <cstring>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/file.h>
#  include <unistd.h>
#endif

#include "io/MessageText.h"

namespace pelagon::bake {

#if defined(_WIN32)

FolderLock::~FolderLock() = default;
bool FolderLock::lockFolder(const std::string&, Mode mode, std::string&) {
    folderMode = mode;
    return true;
}
bool FolderLock::lockPart(const std::string&, const std::string&, const std::string&, std::string&) { return true; }

#else

namespace {

// Opens (making it) and locks a lock file without waiting. -1 with the error;
// busy is set when another holder has it.
int takeLock(const std::string& path, int operation, bool& busy, std::string& reason) {
    busy = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a folder others own
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        busy = errno == EWOULDBLOCK;
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FolderLock::~FolderLock() {
    if (partFd >= 0) ::close(partFd);
    if (folderFd >= 0) ::close(folderFd);
}

bool FolderLock::lockFolder(const std::string& dir, Mode mode, std::string& error) {
    const std::string path = dir + "/" + kLockName;
    bool busy = false;
    std::string reason;
    folderFd = takeLock(path, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH, busy, reason);
    if (folderFd < 0) {
        error = busy ? "another bake is writing " + io::quote(dir) + " (it holds " + io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    folderMode = mode;
    return true;
}

bool FolderLock::lockPart(const std::string& path, const std::string& dir, const std::string& part,
                          std::string& error) {
    bool busy = false;
    std::string reason;
    partFd = takeLock(path, LOCK_EX, busy, reason);
    if (partFd < 0) {
        error = busy ? "another bake is writing part " + part + " of " + io::quote(dir) + " (it holds " +
                           io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    return true;
}

#endif

}  // namespace pelagon::bake
