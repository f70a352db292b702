#include "io/PresizedFile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "io/Sha256.h"
#include "io/TemporaryFile.h"

namespace pelagon::io {
namespace {

bool writeFully(int fd, std::uint64_t offset, const char* data, std::size_t n) {
#if defined(_WIN32)
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
    while (n > 0) {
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

bool PresizedFile::failWith(const std::string& reason) {
    message = "cannot write \"" + target + "\": " + reason;
    discard();
    return false;
}

bool PresizedFile::open(const std::string& path, std::uint64_t size) {
    discard();
    target = path;
    bytes = size;
    message.clear();
    fd = CreateTemporaryFor(path, temporary);
    if (fd < 0) return failWith(std::strerror(errno));
#if defined(_WIN32)
    if (::_chsize_s(fd, static_cast<__int64>(size)) != 0) return failWith(std::strerror(errno));
#else
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return failWith(std::strerror(errno));
#endif
    return true;
}

bool PresizedFile::writeAt(std::uint64_t offset, std::string_view data) {
    if (fd < 0) return false;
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
    const int committing = fd;
    fd = -1;
    std::string reason;
    if (!CommitTemporary(committing, temporary, target, reason)) return failWith(reason);
    temporary.clear();
    return true;
}

void PresizedFile::discard() {
    DiscardTemporary(fd, temporary);
    fd = -1;
    temporary.clear();
}

}  // namespace pelagon::io
