#include "io/win/SystemError.h"

#include <windows.h>

namespace pelagon::io {

std::string SystemMessage(unsigned long code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    if (n == 0) return "error " + std::to_string(code);
    return std::string(text, n);
}

std::string SystemMessage(unsigned long code, const std::string& subject) {
    std::string text = SystemMessage(code);
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + subject.size()))
        text.replace(at, 2, subject);
    return text;
}

}  // namespace pelagon::io
