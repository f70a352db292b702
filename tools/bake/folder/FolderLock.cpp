#include "tools/bake/folder/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "io/FileKind.h"
#include "io/FileNames.h"
#include "io/MessageText.h"

namespace pelagon::bake {
namespace {

// Why a path that is not a regular file cannot be a lock.
std::string notALockFile(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::file_type type = std::filesystem::symlink_status(io::FsPath(path), ignored).type();
    return "it is " + io::FileKindName(type) + ", not a lock file";
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether fd is on an SMB share, where the client sends flock to the server as
// a byte-range lock of the whole file: that lock already meets the Windows
// program's, and a second one of the same open file would meet the first.
bool onSmbShare(int fd) {
#if defined(__linux__)
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    const auto magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    return magic == 0xFF534D42ul /* CIFS */ || magic == 0xFE534D42ul /* SMB2 */ || magic == 0x517Bul /* smbfs */;
#else
    (void)fd;
    return false;
#endif
}

// The Windows program's lock beside the flock: a byte-range lock of the lock
// file's first byte, which is what LockFileEx becomes under Wine and through a
// Samba server (a POSIX lock of the same range, read for shared, write for
// exclusive). An open-file-description lock where there is one: like the
// flock it belongs to the open file, held by the workers forked later, and not
// dropped when another descriptor of the file is closed; a classic process lock
// elsewhere. A lock file open read-only takes a read lock and, for an exclusive
// hold, makes sure no other holder has the byte. A file system without
// byte-range locks leaves the flock alone. False with errno: EAGAIN when another
// holder has the byte.
bool lockFirstByte(int fd, bool exclusive, bool readOnly) {
    if (onSmbShare(fd)) return true;
    struct flock range = {};
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int set = F_SETLK, get = F_GETLK;
#if defined(F_OFD_SETLK)
    set = F_OFD_SETLK;
    get = F_OFD_GETLK;
#endif
    auto lock = [&](int command, short type) {
        for (;;) {
            range.l_type = type;
            range.l_pid = 0;
            int r = ::fcntl(fd, command, &range);
#if defined(F_OFD_SETLK)
            if (r != 0 && errno == EINVAL && command == F_OFD_SETLK) {
                command = set = F_SETLK;  // a kernel without them
                get = F_GETLK;
                continue;
            }
            if (r != 0 && errno == EINVAL && command == F_OFD_GETLK) {
                command = F_GETLK;
                continue;
            }
#endif
            if (r != 0 && errno == EINTR) continue;
            return r == 0;
        }
    };
    if (!lock(set, exclusive && !readOnly ? F_WRLCK : F_RDLCK)) {
        if (errno == EACCES) errno = EAGAIN;
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    }
    if (exclusive && readOnly) {
        if (!lock(get, F_WRLCK)) return true;  // cannot tell: the flock and the read lock stand
        if (range.l_type != F_UNLCK) {
            errno = EAGAIN;
            return false;
        }
    }
    return true;
}

// Opens (making it) and locks a lock file without waiting, then makes sure the
// path still names the file locked (another process may have replaced it in
// between; then again). -1 with the error; busy is set when another holder has
// it.
int takeLock(const std::string& path, int operation, bool& busy, std::string& reason, struct stat& held) {
    busy = false;
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // No link followed, and a FIFO never waited on.
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        bool readOnly = false;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0666);
        if (fd < 0 && errno != ELOOP) {
            fd = ::open(path.c_str(), O_RDONLY | flags);  // a folder others own
            readOnly = true;
        }
        if (fd < 0) {
            reason = errno == ELOOP ? notALockFile(path) : std::strerror(errno);
            return -1;
        }
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            reason = notALockFile(path);
            ::close(fd);
            return -1;
        }
        while (::flock(fd, operation | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            busy = errno == EWOULDBLOCK;
            reason = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (!lockFirstByte(fd, operation == LOCK_EX, readOnly)) {
            busy = errno == EAGAIN;
            reason = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        struct stat now;
        if (::lstat(path.c_str(), &now) == 0 && sameFile(now, held)) return fd;
        ::close(fd);  // removed or replaced while it was being locked
    }
    reason = "it was replaced " + std::to_string(kAttempts) + " times while being locked";
    return -1;
}

}  // namespace

FolderLock::~FolderLock() {
    if (partFd >= 0) ::close(partFd);
    if (folderFd >= 0) ::close(folderFd);
}

bool FolderLock::lockFolder(const std::string& dir, Mode mode, std::string& error) {
    const std::string path = io::JoinPath(dir, kLockName);
    bool busy = false;
    std::string reason;
    struct stat held;
    found = ::lstat(path.c_str(), &held) == 0;
    folderFd = takeLock(path, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH, busy, reason, held);
    if (folderFd < 0) {
        error = busy ? "another bake is writing " + io::quote(dir) + " (it holds " + io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    folderMode = mode;
    folder = dir;
    folderFile = {path, std::uint64_t(held.st_dev), std::uint64_t(held.st_ino)};
    return true;
}

bool FolderLock::lockPart(const std::string& path, const std::string& dir, const std::string& part,
                          std::string& error) {
    bool busy = false;
    std::string reason;
    struct stat held;
    partFd = takeLock(path, LOCK_EX, busy, reason, held);
    if (partFd < 0) {
        error = busy ? "another bake is writing part " + part + " of " + io::quote(dir) + " (it holds " +
                           io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    partFile = {path, std::uint64_t(held.st_dev), std::uint64_t(held.st_ino)};
    return true;
}

bool FolderLock::stillHeld(std::string& error) const {
    for (const Held* h : {&folderFile, &partFile}) {
        if (h->path.empty()) continue;
        struct stat now;
        if (::lstat(h->path.c_str(), &now) == 0 && std::uint64_t(now.st_dev) == h->device &&
            std::uint64_t(now.st_ino) == h->inode)
            continue;
        error = "the lock " + io::quote(h->path) +
                " was removed or replaced while this bake held it; another bake may be writing " + io::quote(folder);
        return false;
    }
    return true;
}

}  // namespace pelagon::bake
