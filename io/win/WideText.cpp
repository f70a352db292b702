/*
 * Converts between UTF-8 and UTF-16 with the system's converters in their strict mode, and reads
 * the command line through them. ToWide and ToUtf8 report failure in their result, while Widen and
 * Narrow turn it into an empty string; a caller that must tell empty input from invalid input
 * needs the first pair.
 */
#include "io/win/WideText.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>

namespace pelagon::io {

bool ToWide(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    // The converter reports a length of zero as an error, so empty input has to succeed here.
    if (utf8.empty()) return true;
    if (utf8.size() > INT_MAX) return false;
    const int in = static_cast<int>(utf8.size());
    // This call only measures. The explicit length keeps embedded nulls and adds no terminator to
    // the count.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, wide.data(), n) == n;
}

std::wstring Widen(const std::string& utf8) {
    std::wstring wide;
    if (!ToWide(utf8, wide)) wide.clear();
    return wide;
}

bool ToUtf8(const wchar_t* text, std::size_t n, std::string& utf8) {
    utf8.clear();
    if (n == 0) return true;
    if (n > INT_MAX) return false;
    const int in = static_cast<int>(n);
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, in, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    utf8.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, in, utf8.data(), size, nullptr, nullptr) == size;
}

std::string Narrow(const std::wstring& wide) {
    std::string utf8;
    if (!ToUtf8(wide.data(), wide.size(), utf8)) utf8.clear();
    return utf8;
}

bool CommandLineArguments(std::vector<std::string>& arguments, std::size_t& bad) {
    arguments.clear();
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return true;
    bool valid = true;
    for (int i = 0; i < count; ++i) {
        std::string utf8;
        // The conversion stands before the test of valid, so later arguments are still converted
        // after a bad one, and bad keeps the first index.
        if (!ToUtf8(words[i], wcslen(words[i]), utf8) && valid) {
            valid = false;
            bad = static_cast<std::size_t>(i);
        }
        arguments.push_back(std::move(utf8));
    }
    // The pointers and their strings are one allocation, released by this single call.
    LocalFree(words);
    return valid;
}

}  // namespace pelagon::io
