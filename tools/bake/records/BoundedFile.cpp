/*
 * Opens a path on POSIX, checks on the open descriptor that it is a regular file, and hands its
 * size and a read function to bounded::readAll(), which applies the limit. Only ENOENT gives
 * Absent; other failures to open are Refused.
 */
#include "tools/bake/records/BoundedFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/bake/records/BoundedRead.h"

namespace pelagon::bake {
namespace {

// Has no case for regular files: the caller asks only after S_ISREG has failed.
std::filesystem::file_type typeOf(mode_t mode) {
    using T = std::filesystem::file_type;
    if (S_ISDIR(mode)) return T::directory;
    if (S_ISFIFO(mode)) return T::fifo;
    if (S_ISCHR(mode)) return T::character;
    if (S_ISBLK(mode)) return T::block;
    if (S_ISSOCK(mode)) return T::socket;
    return T::unknown;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

FileRead readBoundedFile(const std::string& path, std::uint64_t limit, std::string& text, std::string& why) {
    text.clear();
    // Non-blocking: a FIFO opens at once whether or not it has a writer; the
    // kind is then the open file's, not what the path named a moment before.
    Descriptor file;
    do file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0 && errno == ENOENT) return FileRead::Absent;
    struct stat st {};
    // fstat runs only on an open descriptor, so errno belongs to whichever of the two calls
    // failed.
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return bounded::cannotRead(path, std::strerror(errno), why);
    if (!S_ISREG(st.st_mode)) return bounded::notAFile(path, typeOf(st.st_mode), why);
    return bounded::readAll(path, std::uint64_t(st.st_size), limit, text, why,
                            [&](char* data, std::size_t n, std::string& reason) -> long long {
                                // A read interrupted by a signal before it got data is tried
                                // again; 0 is passed on as the end of the file.
                                while (true) {
                                    const ssize_t got = ::read(file.fd, data, n);
                                    if (got >= 0) return got;
                                    if (errno == EINTR) continue;
                                    reason = std::strerror(errno);
                                    return -1;
                                }
                            });
}

}  // namespace pelagon::bake
