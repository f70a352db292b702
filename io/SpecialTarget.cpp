#include "io/SpecialTarget.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/FileKind.h"
#include "io/FileNames.h"

namespace pelagon::io {

SpecialTarget OpenSpecialTarget(const std::string& path, int& fd, std::string& reason) {
    using T = std::filesystem::file_type;
    std::error_code ec;
    const T type = std::filesystem::status(FsPath(path), ec).type();
    if (ec || type == T::not_found || type == T::regular || type == T::directory) return SpecialTarget::None;
    if (type != T::character && type != T::fifo) {
        reason = "it is " + FileKindName(type) + "; an output goes to a file, a FIFO or a character device";
        return SpecialTarget::Refused;
    }
    // Non-blocking, so that a FIFO without a reader fails at once (ENXIO)
    // instead of waiting for one; the writes then block as usual.
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ENXIO && type == T::fifo ? std::string("no process reads the FIFO") : std::strerror(errno);
        return SpecialTarget::Refused;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        fd = -1;
        return SpecialTarget::Refused;
    }
    return SpecialTarget::Opened;
}

bool NamesDevice(const std::string&) { return false; }

long WriteToSpecialTarget(int fd, const char* data, std::size_t n) {
    // SIGPIPE ignored during the write: the kernel sends it to the process, so
    // blocking it in this thread would not keep it from another.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old);
    ssize_t written;
    do written = ::write(fd, data, n);
    while (written < 0 && errno == EINTR);
    const int err = errno;
    ::sigaction(SIGPIPE, &old, nullptr);
    errno = err;
    return static_cast<long>(written);
}

}  // namespace pelagon::io
