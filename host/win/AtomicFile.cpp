// AtomicFile on Windows: the temporary is created exclusively beside the target
// with the C runtime's file calls, committed to the disk with _commit and moved
// over the target with MoveFileExA, which replaces an existing file in one step.
// Bytes are written unchanged (binary mode), standard output included.
#include "host/AtomicFile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelagon::host {
namespace {

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string directoryOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    // The separator stays on, so a name can be appended directly: "out/a.json" gives "out/" and
    // "/a.json" gives "/".
    return path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system's text for a Win32 error code, without the final line break.
std::string systemMessage(DWORD code) {
    char text[512];
    // Returns 0 when the code has no text or the text does not fit the buffer; the bare number is
    // reported then.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    if (n == 0) return "error " + std::to_string(code);
    return std::string(text, n);
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

// Ends the attempt: write() and commit() return false until the next open(). The message is built
// from err, taken by value, so calls made during clean-up cannot change the reason.
bool AtomicFile::failWith(int err) {
    failed = true;
    std::string where = toStandardOutput ? std::string("standard output") : "\"" + target + "\"";
    message = "cannot write " + where + ": " + std::strerror(err);
    discard();
    return false;
}

bool AtomicFile::open(const std::string& path) {
    discard();
    target = path;
    failed = false;
    message.clear();
    if (path == "-") {
        toStandardOutput = true;
        fd = 1;
        _setmode(fd, _O_BINARY);
        return true;
    }
    toStandardOutput = false;
    // For "out/a.json" the stem is "out/.a.json.". Cutting the base name to 200 characters leaves
    // room for the suffix within the usual 255-character limit on a name.
    const std::string stem = directoryOf(path) + "." + baseOf(path).substr(0, 200) + ".";
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        // Process id in hex, then four hex digits of counter plus tick count: id 0x1a2c and sum
        // 0x1f0042 give "1a2c0042". The counter moves on each attempt, so a retry within the same
        // tick gets another name.
        std::snprintf(suffix, sizeof suffix, "%lx%04x", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned>((++counter + GetTickCount()) & 0xFFFFu));
        std::string name = stem + suffix;
        // _O_EXCL makes an existing name fail with EEXIST instead of opening a file that belongs
        // to someone else.
        int created = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (created >= 0) {
            fd = created;
            temporary = name;
            return true;
        }
        // Only a name clash is worth another try; a missing folder or a denied permission would
        // fail the same way again.
        if (errno != EEXIST) return failWith(errno);
    }
    return failWith(EEXIST);
}

bool AtomicFile::write(const char* data, std::size_t n) {
    if (failed || fd < 0) return false;
    while (n > 0) {
        // _write takes an unsigned count but returns an int, so a piece is at most 1 GiB: 2.5 GiB
        // goes out as 1, 1 and 0.5 GiB.
        const unsigned piece = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
        int written = _write(fd, data, piece);
        if (written < 0) return failWith(errno);
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit() {
    if (failed || fd < 0) return false;
    if (toStandardOutput) {
        fd = -1;
        return true;
    }
    if (_commit(fd) != 0) return failWith(errno);
    int closing = fd;
    // Forgotten before _close, so that discard(), run by failWith, does not close the same number
    // a second time.
    fd = -1;
    if (_close(closing) != 0) return failWith(errno);
    // The file must be closed by now, since Windows refuses to move a file held open without
    // delete sharing.
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read first, before other calls can overwrite it. This is a Win32 code and not an errno
        // value, hence no failWith here.
        DWORD code = GetLastError();
        failed = true;
        message = "cannot write \"" + target + "\": " + systemMessage(code);
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

void AtomicFile::discard() {
    if (toStandardOutput) {
        fd = -1;
        return;
    }
    // Closing comes before _unlink, because Windows does not delete a file this descriptor still
    // holds open.
    if (fd >= 0) {
        _close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        _unlink(temporary.c_str());
        temporary.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    if (file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit()) return true;
    error = file.error();
    return false;
}

}  // namespace pelagon::host
