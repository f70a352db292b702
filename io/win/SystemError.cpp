/*
 * Turns Win32 error codes into short UTF-8 texts and into errno values. The texts come from the
 * system's own messages, and the overload with a subject builds on the plain one; ErrnoOf is a
 * separate mapping that needs no text.
 */
#include "io/win/SystemError.h"

#include <windows.h>

#include <cerrno>

#include <iterator>

#include "io/win/WideText.h"

namespace pelagon::io {

std::string SystemMessage(unsigned long code) {
    // A full disk reads as it does on the other systems.
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return "No space left on device";
    wchar_t text[512];
    // IGNORE_INSERTS leaves "%1" standing in the text, which the overload with a subject relies
    // on. A message too long for the buffer makes the call return 0.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             static_cast<DWORD>(std::size(text)), nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ' || text[n - 1] == L'.')) --n;
    std::string utf8;
    // With no text, nothing left after trimming, or text that does not convert, code 5 reads
    // "error 5", so the result is never empty.
    if (n == 0 || !ToUtf8(text, n, utf8) || utf8.empty()) return "error " + std::to_string(code);
    return utf8;
}

int ErrnoOf(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EIO;
    }
}

std::string SystemMessage(unsigned long code, const std::string& subject) {
    std::string text = SystemMessage(code);
    // The search resumes behind the inserted subject. A subject that itself contains "%1" would
    // otherwise be replaced again without end.
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + subject.size()))
        text.replace(at, 2, subject);
    return text;
}

}  // namespace pelagon::io
