// Temporaries on Windows: created exclusively with CreateFile and marked for
// deletion at once (FileDispositionInfo), so that the system removes one its
// process never commits; handed to the C runtime as a descriptor. Making and
// marking, and unmarking and renaming, happen under one lock of the process,
// which the program's early ends take first. The commit flushes the data (FlushFileBuffers), clears the mark and
// moves the file over the target with MoveFileExW, which replaces an existing
// file in one step; the handle is opened with FILE_SHARE_DELETE, so the move
// works while it is open. Positional I/O is ReadFile and WriteFile at the offset
// an OVERLAPPED names: processes that share the file through duplicated handles
// share its file position too, which a seek and a write would race on.
#include "io/TemporaryFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "io/win/SystemError.h"
#include "io/win/WideText.h"

namespace pelagon::io {
namespace {

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string directoryOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".\\";
    return path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool failWithLastError() {
    errno = ErrnoOf(GetLastError());
    return false;
}

bool markForDeletion(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO info;
    info.DeleteFile = marked ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

constexpr DWORD kLargestPiece = DWORD(1) << 30;

// Held while a temporary exists unmarked: between its creation and its mark,
// and between unmarking it and its rename.
std::mutex& unmarkedSteps() {
    static std::mutex steps;
    return steps;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: EndProcessKeepingNoTemporary(STATUS_CONTROL_C_EXIT);
        default: return FALSE;
    }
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
        std::lock_guard<std::mutex> unmarked(unmarkedSteps());
        // Not inheritable: a worker process gets only what it is handed.
        HANDLE file = CreateFileW(Widen(candidate).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            errno = ErrnoOf(code);
            return -1;
        }
        // A file system without deletion marks keeps the temporary until the
        // program removes it, as elsewhere.
        markForDeletion(file, true);
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            const int err = errno;
            CloseHandle(file);
            DeleteFileW(Widen(candidate).c_str());
            errno = err;
            return -1;
        }
        name = candidate;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool CommitTemporary(int fd, const std::string& name, const std::string& target, Sync sync, std::string& reason) {
    HANDLE file = handleOf(fd);
    DWORD code = 0;
    if (sync == Sync::Now && !FlushFileBuffers(file)) code = GetLastError();
    if (code == 0) {
        std::lock_guard<std::mutex> unmarked(unmarkedSteps());
        if (!markForDeletion(file, false)) code = GetLastError();
        const DWORD flags = MOVEFILE_REPLACE_EXISTING | (sync == Sync::Now ? MOVEFILE_WRITE_THROUGH : 0);
        if (code == 0 && !MoveFileExW(Widen(name).c_str(), Widen(target).c_str(), flags)) {
            code = GetLastError();
            markForDeletion(file, true);
        }
    }
    const bool closed = _close(fd) == 0;
    if (code != 0) {
        reason = SystemMessage(code);
        return false;
    }
    if (!closed) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool SyncFile(const std::string& path, std::string& reason) {
    // FlushFileBuffers, under _commit, wants a handle open for writing.
    const int fd = _wopen(Widen(path).c_str(), _O_RDWR | _O_BINARY);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0 && _commit(fd) != 0) err = errno;
    if (fd >= 0) _close(fd);
    if (err != 0) reason = std::strerror(err);
    return err == 0;
}

void SyncFolder(const std::string&) {}

bool SyncTogether(const std::vector<std::string>& paths, std::string& failed, std::string& reason) {
    for (const std::string& path : paths) {
        if (!SyncFile(path, reason)) {
            failed = path;
            return false;
        }
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

void DiscardTemporary(int fd, const std::string& name) {
    if (fd >= 0) _close(fd);
    // Gone already when its mark took effect with the close.
    if (!name.empty()) DeleteFileW(Widen(name).c_str());
}

bool WriteAt(int fd, std::uint64_t offset, const char* data, std::size_t n) {
    HANDLE file = handleOf(fd);
    while (n > 0) {
        const DWORD piece = n > kLargestPiece ? kLargestPiece : static_cast<DWORD>(n);
        OVERLAPPED where = at(offset);
        DWORD written = 0;
        if (!WriteFile(file, data, piece, &written, &where)) return failWithLastError();
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        n -= written;
        offset += written;
    }
    return true;
}

bool Append(int fd, const char* data, std::size_t n) {
    HANDLE file = handleOf(fd);
    while (n > 0) {
        const DWORD piece = n > kLargestPiece ? kLargestPiece : static_cast<DWORD>(n);
        // Both halves of the offset all ones: at the end of the file.
        OVERLAPPED end{};
        end.Offset = end.OffsetHigh = 0xFFFFFFFFu;
        DWORD written = 0;
        if (!WriteFile(file, data, piece, &written, &end)) return failWithLastError();
        if (written == 0) {
            errno = ENOSPC;  // nothing taken: no room for it
            return false;
        }
        data += written;
        n -= written;
    }
    return true;
}

long long ReadAt(int fd, std::uint64_t offset, char* data, std::size_t n) {
    const DWORD piece = n > kLargestPiece ? kLargestPiece : static_cast<DWORD>(n);
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    if (!ReadFile(handleOf(fd), data, piece, &got, &where)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        failWithLastError();
        return -1;
    }
    return got;
}

bool ResizeFile(int fd, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end)) return failWithLastError();
    return true;
}

std::uint64_t ShareWithProcess(int fd, void* process, std::string& reason) {
    HANDLE theirs = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(fd), static_cast<HANDLE>(process), &theirs, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        reason = SystemMessage(GetLastError());
        return 0;
    }
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(theirs));
}

int AdoptSharedHandle(std::uint64_t handle) {
    HANDLE file = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
    DWORD flags = 0;
    if (handle == 0 || !GetHandleInformation(file, &flags)) {
        errno = EBADF;
        return -1;
    }
    return _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
}

void EndProcessKeepingNoTemporary(unsigned exitCode) {
    // Taken for good: no temporary of this process is unmarked from here on.
    unmarkedSteps().lock();
    TerminateProcess(GetCurrentProcess(), exitCode);
    for (;;) Sleep(INFINITE);
}

void EndCleanlyOnConsoleEvents() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

}  // namespace pelagon::io
