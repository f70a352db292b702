#include "host/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace pelagon::host {

namespace {

#if defined(_WIN32)
int openTemp(std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temp + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(attempt) + ".tmp";
        int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            temp = name;
            return fd;
        }
    }
    return -1;
}
int writeSome(int fd, const char* p, std::size_t n) { return _write(fd, p, static_cast<unsigned>(n)); }
int syncFile(int fd) { return _commit(fd); }
int closeFile(int fd) { return _close(fd); }
bool renameOver(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
#else
int openTemp(std::string& temp) {
    temp += ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd >= 0) fchmod(fd, 0644);
    return fd;
}
ssize_t writeSome(int fd, const char* p, std::size_t n) { return ::write(fd, p, n); }
int syncFile(int fd) { return fsync(fd); }
int closeFile(int fd) { return ::close(fd); }
bool renameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }
#endif

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    if (path == "-") {
        toStdout_ = true;
        fd_ = 1;
        return;
    }
    temp_ = path;
    fd_ = openTemp(temp_);
    if (fd_ < 0) {
        temp_.clear();
        fail("cannot create a file there");
    }
}

AtomicFile::~AtomicFile() {
    if (toStdout_ || committed_) return;
    if (fd_ >= 0) closeFile(fd_);
    if (!temp_.empty()) std::remove(temp_.c_str());
}

void AtomicFile::fail(const std::string& what) {
    if (!error_.empty()) return;
    int code = errno;
    error_ = path_ + ": " + what + (code ? std::string(": ") + std::strerror(code) : std::string());
}

bool AtomicFile::write(std::string_view bytes) {
    if (!ok()) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        auto n = writeSome(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("write failed");
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::commit() {
    if (!ok()) return false;
    if (toStdout_) {
        committed_ = true;
        return true;
    }
    errno = 0;
    if (syncFile(fd_) != 0) {
        fail("cannot flush the file to disk");
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (closeFile(fd) != 0) {
        fail("write failed");
        return false;
    }
    if (!renameOver(temp_, path_)) {
        fail("cannot replace the file");
        return false;
    }
    committed_ = true;
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file(path);
    if (file.write(bytes) && file.commit()) return true;
    error = file.error();
    return false;
}

}  // namespace pelagon::host
