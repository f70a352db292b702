/*
 * Asks Windows for a path's full form and tells from that form whether it names a device.
 */
#include "io/win/FullPath.h"

#include <windows.h>

namespace pelagon::io {

std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) return {};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return {};
        // On success n leaves out the closing null; for a short buffer it counts it, so the resize
        // below makes enough room.
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

bool IsDevicePath(const std::wstring& full) {
    return full.rfind(L"\\\\.\\", 0) == 0 && full.find_first_of(L"\\/", 4) == std::wstring::npos;
}

}  // namespace pelagon::io
