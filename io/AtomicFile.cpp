/*
 * Sends an output's bytes to one of three places chosen in open(): standard output, a special
 * target written directly, or a temporary file that commit() renames over the target. The flags
 * toStandardOutput and direct carry that choice to write(), commit() and discard(). An fd of -1
 * means nothing is open, so write() and commit() refuse until open() succeeds again. Errors go
 * through failWith(), which also discards the output.
 */
#include "io/AtomicFile.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <windows.h>

#  include "io/win/SystemError.h"
#else
#  include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "io/FileNames.h"
#include "io/SpecialTarget.h"
#include "io/TemporaryFile.h"

namespace pelagon::io {
namespace {

constexpr int kStandardOutput = 1;

// Writes some of the n bytes; how many, or -1 with errno set.
long writeSome(int fd, const char* data, std::size_t n) {
#if defined(_WIN32)
    // The system's own call, whose errors map as everywhere in io/ (the C
    // runtime's _write gives a full disk as EINVAL under some runtimes).
    DWORD written = 0;
    // The cap keeps the count within a DWORD and within the 32-bit long that Windows returns
    // below. write() loops for the rest: 2.5 GiB goes out as 1, 1 and 0.5 GiB when each call takes
    // its whole piece.
    const DWORD piece = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), data, piece, &written, nullptr)) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    if (written == 0) {
        errno = ENOSPC;  // nothing taken: no room for it
        return -1;
    }
    return static_cast<long>(written);
#else
    ssize_t written;
    do written = ::write(fd, data, n);
    while (written < 0 && errno == EINTR);
    return static_cast<long>(written);
#endif
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

// The message is complete before discard() runs, and a caller's strerror(errno) text is already
// copied into reason, so the cleanup cannot change the error reported.
bool AtomicFile::failWith(const std::string& reason) {
    failed = true;
    std::string where = toStandardOutput ? std::string("standard output") : "\"" + target + "\"";
    message = "cannot write " + where + ": " + reason;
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
        fd = kStandardOutput;
#if defined(_WIN32)
        _setmode(fd, _O_BINARY);  // the bytes as they are, no line-end translation
#endif
        return true;
    }
    toStandardOutput = false;
    direct = false;
    if (std::optional<std::string> problem = OutputPathProblem(path)) return failWith(*problem);
    std::string reason;
    switch (OpenSpecialTarget(path, fd, reason)) {
    case SpecialTarget::Opened: direct = true; return true;
    case SpecialTarget::Refused: fd = -1; return failWith(reason);
    case SpecialTarget::None: break;
    }
    fd = CreateTemporaryFor(path, temporary);
    if (fd < 0) return failWith(std::strerror(errno));
    return true;
}

bool AtomicFile::write(const char* data, std::size_t n) {
    if (failed || fd < 0) return false;
    while (n > 0) {
        const long written = direct ? WriteToSpecialTarget(fd, data, n) : writeSome(fd, data, n);
        if (written < 0) return failWith(std::strerror(errno));
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit(Sync sync) {
    if (failed || fd < 0) return false;
    const int committing = fd;
    // Given up before the descriptor is closed or handed on, so that discard(), reached through
    // failWith() or the destructor, cannot close it a second time.
    fd = -1;
    if (toStandardOutput) return true;
    if (direct) {
        // Nothing to sync or rename: the bytes went where they were going.
        direct = false;
        if (::close(committing) != 0) return failWith(std::strerror(errno));
        return true;
    }
    std::string reason;
    if (!CommitTemporary(committing, temporary, target, sync, reason)) return failWith(reason);
    temporary.clear();
    return true;
}

// Leaves standard output open and only forgets its descriptor. A repeated call finds fd at -1 and
// no temporary name. The failed flag stays set, so after an error only open() allows writing
// again.
void AtomicFile::discard() {
    if (direct) {
        ::close(fd);
        direct = false;
    } else if (!toStandardOutput) {
        DiscardTemporary(fd, temporary);
    }
    fd = -1;
    temporary.clear();
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    if (file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit()) return true;
    error = file.error();
    return false;
}

}  // namespace pelagon::io
