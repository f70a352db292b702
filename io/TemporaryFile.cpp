#include "io/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#  include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pelagon::io {
namespace {

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t modeForNewFile(const std::string& path) {
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

#if defined(__linux__)
// Filesystems on a local disk whose syncfs writes every dirty file and name
// they hold and flushes the disk's cache: there one syncfs does what an fsync
// of each file and folder does. Elsewhere (network and FUSE filesystems among
// them, where syncfs may do less) each file is synced.
bool writesWholeFilesystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // XFS
        case 0x9123683EUL:  // Btrfs
        case 0xF2F52010UL:  // F2FS
            return true;
        default:
            return false;
    }
}
#endif

}  // namespace

int CreateTemporaryFor(const std::string& target, std::string& name) {
    const std::string dir = FolderOf(target);
    // The root is special-cased so that /out gives /.out.XXXXXX, without a doubled slash.
    const std::string pattern = (dir == "/" ? "/" : dir + "/") + "." + baseOf(target).substr(0, 200) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkstemp replaces the Xs in place, so it needs a writable, null-terminated copy of the
    // pattern.
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) return -1;
    // mkstemp makes the file with mode 0600, which the rename would carry over to the target.
    if (::fchmod(fd, modeForNewFile(target)) != 0) {
        // Closing and unlinking may change errno, and the caller needs the reason fchmod failed.
        const int err = errno;
        DiscardTemporary(fd, buffer.data());
        errno = err;
        return -1;
    }
    name = buffer.data();
    return fd;
}

bool CommitTemporary(int fd, const std::string& name, const std::string& target, Sync sync, std::string& reason) {
    int err = 0;
    if (sync == Sync::Now) {
        err = ::fsync(fd) == 0 ? 0 : errno;
    } else {
#if defined(__linux__)
        // Only a start: the data goes to the disk while the next file is made,
        // and the batch's sync finds little left to wait for.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    // Closing can report a late write error, so it comes before the rename: a file that failed
    // here never replaces the target. An earlier fsync error is kept as the reason.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(name.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        reason = std::strerror(err);
        return false;
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    if (sync == Sync::Now) SyncFolder(FolderOf(target));
    return true;
}

bool SyncFile(const std::string& path, std::string& reason) {
    // Non-blocking: a FIFO at the path (an output written straight into it) has
    // nothing to sync, and opening it to read would wait for a writer.
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    int err = fd < 0 ? errno : 0;
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && ::fsync(fd) != 0) err = errno;
    if (fd >= 0) ::close(fd);
    if (err != 0) reason = std::strerror(err);
    return err == 0;
}

void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool SyncTogether(const std::vector<std::string>& paths, std::string& failed, std::string& reason) {
#if defined(__linux__)
    // One open file of each filesystem the regular files are on.
    struct Filesystem {
        dev_t device;
        int fd;
        std::string first;
    };
    std::vector<Filesystem> filesystems;
    auto closeAll = [&filesystems] {
        for (const Filesystem& f : filesystems) ::close(f.fd);
    };
    bool together = true;
    for (const std::string& path : paths) {
        int fd;
        do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            failed = path;
            reason = std::strerror(errno);
            closeAll();
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        bool known = false;
        for (const Filesystem& f : filesystems) known |= f.device == st.st_dev;
        if (known) {
            ::close(fd);
            continue;
        }
        filesystems.push_back({st.st_dev, fd, path});
        together &= writesWholeFilesystem(fd);
    }
    if (together) {
        for (const Filesystem& f : filesystems) {
            if (::syncfs(f.fd) != 0) {
                failed = f.first;
                reason = std::strerror(errno);
                closeAll();
                return false;
            }
        }
        closeAll();
        return true;
    }
    closeAll();
#endif
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        if (!SyncFile(path, reason)) {
            failed = path;
            return false;
        }
        const std::string folder = FolderOf(path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (const std::string& folder : folders) SyncFolder(folder);
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void DiscardTemporary(int fd, const std::string& name) {
    if (fd >= 0) ::close(fd);
    if (!name.empty()) ::unlink(name.c_str());
}

bool WriteAt(int fd, std::uint64_t offset, const char* data, std::size_t n) {
    while (n > 0) {
        // pwrite may take fewer bytes than asked, so the loop advances by what was written until
        // nothing is left.
        const ssize_t written = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool Append(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;  // nothing taken: no room for it
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

long long ReadAt(int fd, std::uint64_t offset, char* data, std::size_t n) {
    ssize_t got;
    // Only an interrupted read is repeated. A short count is returned as it is, so a caller that
    // needs all n bytes must loop.
    do got = ::pread(fd, data, n, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

bool ResizeFile(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

}  // namespace pelagon::io
