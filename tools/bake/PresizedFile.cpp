/*
 * Builds a file of known size under a temporary name in the target's folder and renames it to the
 * target once it is complete. open() creates and sizes the temporary, writeAt() then fills it at
 * given offsets in whatever order the pieces come, digest() reads it back, and commit() flushes,
 * closes and renames it. An open descriptor and a non-empty temporary name mark what still has to
 * be cleaned up. discard() works from these two, and it runs on destruction, on reopening and when
 * open() or commit() fails.
 */
#include "tools/bake/PresizedFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "tools/bake/Sha256.h"

namespace pelagon::bake {
namespace {

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // A file directly under the root keeps the slash as its folder: "/a.exr" gives "/", not an
    // empty string.
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#if defined(_WIN32)
int createTemporary(std::string& pattern) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (_mktemp_s(name.data(), name.size()) != 0) return -1;
    pattern = name.data();
    return ::_open(pattern.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
#else
int createTemporary(std::string& pattern) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    // mkstemp fills in the X's of the copy; the caller needs the real name for the later rename or
    // removal.
    pattern = name.data();
    return fd;
}

// mkstemp makes files that only their owner can use, so the mode has to be set separately. A
// regular file about to be replaced passes on its permissions; otherwise the usual 0666 less the
// umask applies, which is 0644 for a umask of 022.
mode_t modeForNewFile(const std::string& path) {
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    // The umask can be read only by setting it, so it is put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
#endif

bool writeFully(int fd, std::uint64_t offset, const char* data, std::size_t n) {
#if defined(_WIN32)
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
    while (n > 0) {
        // _write returns its count as an int, so a piece goes out in chunks of at most 1 GiB.
        int chunk = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
        int written = ::_write(fd, data, static_cast<unsigned>(chunk));
        if (written <= 0) return false;
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
#else
    while (n > 0) {
        ssize_t written = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
#endif
}

}  // namespace

PresizedFile::~PresizedFile() { discard(); }

// Takes the error number as an argument because the close and remove inside discard() may change
// errno.
bool PresizedFile::failWith(int err) {
    message = "cannot write \"" + target + "\": " + std::strerror(err);
    discard();
    return false;
}

bool PresizedFile::open(const std::string& path, std::uint64_t size) {
    discard();
    target = path;
    bytes = size;
    message.clear();
    std::string dir = directoryOf(path);
    // "out/a.exr" becomes "out/.a.exr.XXXXXX". Staying in the same folder keeps the rename within
    // one file system, and cutting the base name to 200 bytes leaves room for the dots and the
    // suffix.
    temporary = (dir == "/" ? "/" : dir + "/") + "." + baseOf(path).substr(0, 200) + ".XXXXXX";
    fd = createTemporary(temporary);
    if (fd < 0) {
        // No file was made, so discard() must not find a name to remove.
        temporary.clear();
        return failWith(errno);
    }
#if defined(_WIN32)
    if (::_chsize_s(fd, static_cast<__int64>(size)) != 0) return failWith(errno);
#else
    if (::fchmod(fd, modeForNewFile(path)) != 0) return failWith(errno);
    // The file gets its full length now; ranges not yet written read as zeros.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return failWith(errno);
#endif
    return true;
}

bool PresizedFile::writeAt(std::uint64_t offset, std::string_view data) {
    if (fd < 0) return false;
    // A file of 100 bytes takes 20 bytes at offset 80 but not at 81. A failure here or in the
    // write below sets the message and leaves the temporary open, unlike failWith().
    if (offset + data.size() > bytes) {
        message = "cannot write \"" + target + "\": a piece lies beyond the end of the file";
        return false;
    }
    if (!writeFully(fd, offset, data.data(), data.size())) {
        message = "cannot write \"" + target + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Hashes what the file holds now, read back in pieces of up to 1 MiB. An empty result means
// failure: either no file is open or a read failed.
std::string PresizedFile::digest() {
    if (fd < 0) return {};
    Sha256 sha;
    std::vector<char> buffer(std::size_t(1) << 20);
    std::uint64_t offset = 0;
    while (offset < bytes) {
        std::size_t want = bytes - offset < buffer.size() ? std::size_t(bytes - offset) : buffer.size();
#if defined(_WIN32)
        int got = ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0
                      ? -1
                      : ::_read(fd, buffer.data(), static_cast<unsigned>(want));
#else
        ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
#endif
        if (got <= 0) {
            message = "cannot read back \"" + target + "\": " + (got < 0 ? std::strerror(errno) : "it is short");
            return {};
        }
        sha.update(buffer.data(), std::size_t(got));
        offset += std::uint64_t(got);
    }
    return sha.finishHex();
}

bool PresizedFile::commit() {
    if (fd < 0) return false;
#if defined(_WIN32)
    int closing = fd;
    fd = -1;
    if (::_commit(closing) != 0 || ::_close(closing) != 0) return failWith(errno);
    // rename on Windows does not replace an existing file, so the old target goes first.
    std::remove(target.c_str());
#else
    // The data is flushed before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd) != 0) return failWith(errno);
    int closing = fd;
    // Cleared before closing, so that discard() does not close the same descriptor again after a
    // failure.
    fd = -1;
    if (::close(closing) != 0) return failWith(errno);
#endif
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return failWith(errno);
    temporary.clear();
    return true;
}

void PresizedFile::discard() {
    if (fd >= 0) {
#if defined(_WIN32)
        ::_close(fd);
#else
        ::close(fd);
#endif
        fd = -1;
    }
    if (!temporary.empty()) {
        std::remove(temporary.c_str());
        temporary.clear();
    }
}

}  // namespace pelagon::bake
