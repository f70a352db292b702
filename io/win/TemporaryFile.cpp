// Temporaries on Windows: created exclusively with the C runtime's file calls
// (the runtime has no mkstemp), committed to the disk with _commit and moved
// over the target with MoveFileExA, which replaces an existing file in one step.
#include "io/TemporaryFile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelagon::io {
namespace {

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string directoryOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system's text for a Win32 error code, without the final line break.
std::string systemMessage(DWORD code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    if (n == 0) return "error " + std::to_string(code);
    return std::string(text, n);
}

}  // namespace

int CreateTemporaryFor(const std::string& target, std::string& name) {
    const std::string stem = directoryOf(target) + "." + baseOf(target).substr(0, 200) + ".";
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%lx%04x", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned>((++counter + GetTickCount()) & 0xFFFFu));
        const std::string candidate = stem + suffix;
        const int fd = _open(candidate.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool CommitTemporary(int fd, const std::string& name, const std::string& target, std::string& reason) {
    int err = _commit(fd) == 0 ? 0 : errno;
    if (_close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        reason = std::strerror(err);
        return false;
    }
    if (!MoveFileExA(name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = systemMessage(GetLastError());
        return false;
    }
    return true;
}

void DiscardTemporary(int fd, const std::string& name) {
    if (fd >= 0) _close(fd);
    if (!name.empty()) _unlink(name.c_str());
}

}  // namespace pelagon::io
