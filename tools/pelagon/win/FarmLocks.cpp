#include "tools/pelagon/FarmLocks.h"

#include <windows.h>

namespace pelagon::tool {

// The lock of the file's first byte (LockFileEx, as the bake takes it), tried
// without waiting and let go at once: shared to meet an exclusive holder only,
// exclusive to meet any.
bool lockHeld(const std::string& path, bool exclusiveOnly) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at = {};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusiveOnly ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
    bool held = false;
    if (LockFileEx(file, flags, 0, 1, 0, &at))
        UnlockFileEx(file, 0, 1, 0, &at);
    else
        held = GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(file);
    return held;
}

}  // namespace pelagon::tool
