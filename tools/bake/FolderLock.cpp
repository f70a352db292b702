/*
 * Takes the lock files of a bake folder, once for Windows and once for POSIX systems, behind the
 * same two methods. In both, takeLock opens the file and tries the lock without waiting, and tells
 * a lock held elsewhere (busy) from any other failure so that the caller can word its error. The
 * lock then lives as long as the open handle or descriptor, which the FolderLock object keeps
 * until its destructor closes it.
 */
#include "tools/bake/FolderLock.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#  include <windows.h>

#  include "io/win/SystemError.h"
#else
#  include <fcntl.h>
#  include <sys/file.h>
#  include <unistd.h>
#endif

#include "io/MessageText.h"

namespace pelagon::bake {

#if defined(_WIN32)

namespace {

// The lock file, opened (made when missing) and locked without waiting, as a
// byte-range lock over its first byte. An invalid handle with the error.
HANDLE takeLock(const std::string& path, bool exclusive, bool& busy, std::string& reason) {
    busy = false;
    // Full sharing lets other processes open the file too, so a second writer gets as far as the
    // lock and is told it is busy, instead of failing to open the file.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = io::SystemMessage(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // The zeroed OVERLAPPED puts the range at offset 0, and the length is 1 byte. Windows allows a
    // lock past the end of a file, so an empty lock file will do.
    OVERLAPPED at = {};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(file, flags, 0, 1, 0, &at)) {
        // Read before CloseHandle, which may replace the last error.
        const DWORD error = GetLastError();
        busy = error == ERROR_LOCK_VIOLATION;
        reason = io::SystemMessage(error);
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

void release(void*& handle) {
    if (handle) CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}

}  // namespace

// The part's lock goes first, so the folder stays held for as long as the part is.
FolderLock::~FolderLock() {
    release(partHandle);
    release(folderHandle);
}

bool FolderLock::lockFolder(const std::string& dir, Mode mode, std::string& error) {
    const std::string path = dir + "/" + kLockName;
    bool busy = false;
    std::string reason;
    HANDLE h = takeLock(path, mode == Mode::Exclusive, busy, reason);
    if (h == INVALID_HANDLE_VALUE) {
        error = busy ? "another bake is writing " + io::quote(dir) + " (it holds " + io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    folderHandle = h;
    folderMode = mode;
    // Not a descriptor, only a mark: exclusive() tests folderFd >= 0 on both platforms. The lock
    // itself is in folderHandle.
    folderFd = 0;
    return true;
}

bool FolderLock::lockPart(const std::string& path, const std::string& dir, const std::string& part,
                          std::string& error) {
    bool busy = false;
    std::string reason;
    HANDLE h = takeLock(path, true, busy, reason);
    if (h == INVALID_HANDLE_VALUE) {
        error = busy ? "another bake is writing part " + part + " of " + io::quote(dir) + " (it holds " +
                           io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    partHandle = h;
    return true;
}

#else

namespace {

// Opens (making it) and locks a lock file without waiting. -1 with the error;
// busy is set when another holder has it.
int takeLock(const std::string& path, int operation, bool& busy, std::string& reason) {
    busy = false;
    // O_CLOEXEC keeps the descriptor, and with it the lock, from programs started with exec;
    // forked processes still share it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a folder others own
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // A signal may interrupt the call, which is then tried again. EWOULDBLOCK means that another
    // holder has a conflicting lock; any other error is a real failure.
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        busy = errno == EWOULDBLOCK;
        // Taken before the close, which may change errno.
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Closing drops only this process's hold; a forked process with the same open file keeps the lock.
// The part goes before the folder here as well.
FolderLock::~FolderLock() {
    if (partFd >= 0) ::close(partFd);
    if (folderFd >= 0) ::close(folderFd);
}

bool FolderLock::lockFolder(const std::string& dir, Mode mode, std::string& error) {
    const std::string path = dir + "/" + kLockName;
    bool busy = false;
    std::string reason;
    // Shared locks go together, so several parts can hold the folder at once, while an exclusive
    // lock is refused as long as any other is held, and the reverse. A failure leaves -1 here, so
    // exclusive() stays false and the destructor has nothing to close.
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
    // Exclusive whatever the folder's mode: two processes baking the same part both get the shared
    // folder lock, and the second is turned away here.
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
