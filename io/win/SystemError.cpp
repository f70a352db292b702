#include "io/win/SystemError.h"

#include <windows.h>

#include <iterator>

#include "io/win/WideText.h"

namespace pelagon::io {

std::string SystemMessage(unsigned long code) {
    // A full disk reads as it does on the other systems.
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return "No space left on device";
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             static_cast<DWORD>(std::size(text)), nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ' || text[n - 1] == L'.')) --n;
    std::string utf8;
    if (n == 0 || !ToUtf8(text, n, utf8) || utf8.empty()) return "error " + std::to_string(code);
    return utf8;
}

std::string SystemMessage(unsigned long code, const std::string& subject) {
    std::string text = SystemMessage(code);
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + subject.size()))
        text.replace(at, 2, subject);
    return text;
}

}  // namespace pelagon::io
