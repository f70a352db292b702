/*
 * Recognises output paths that name a Windows device and opens them for writing as C runtime
 * descriptors. OpenSpecialTarget answers None for other paths without touching fd or reason,
 * Refused with reason filled in, or Opened with fd filled in; WriteToSpecialTarget then writes to
 * such a descriptor.
 */
#include "io/SpecialTarget.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "io/FileKind.h"
#include "io/win/FullPath.h"
#include "io/win/SystemError.h"
#include "io/win/WideText.h"

namespace pelagon::io {
// Windows has no FIFOs at the paths the program is given; a device (NUL
// discards, as /dev/null does) is written into, anything else goes through its
// temporary.
bool NamesDevice(const std::string& path) {
    const std::wstring wide = Widen(path);
    return !wide.empty() && IsDevicePath(FullPath(wide));
}

SpecialTarget OpenSpecialTarget(const std::string& path, int& fd, std::string& reason) {
    if (!NamesDevice(path)) return SpecialTarget::None;
    const std::wstring wide = Widen(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = SystemMessage(GetLastError());
        return SpecialTarget::Refused;
    }
    const DWORD type = GetFileType(h);
    // The path test looks only at the name; the opened handle decides, and a pipe or a disk file
    // behind it is refused.
    if (type != FILE_TYPE_CHAR) {
        CloseHandle(h);
        using T = std::filesystem::file_type;
        reason = "it is " + FileKindName(type == FILE_TYPE_PIPE ? T::fifo : T::unknown) +
                 "; an output goes to a file or a character device";
        return SpecialTarget::Refused;
    }
    // On success the descriptor owns the handle, and _close ends both. Only the failure path below
    // still has to close the handle itself.
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        reason = SystemMessage(ERROR_INVALID_HANDLE);
        CloseHandle(h);
        return SpecialTarget::Refused;
    }
    return SpecialTarget::Opened;
}

long WriteToSpecialTarget(int fd, const char* data, std::size_t n) {
    // Capped at 1 GiB because _write counts in unsigned and returns int. A 3 GiB request writes at
    // most 1 GiB, so the caller goes on from the returned count.
    return _write(fd, data, n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n));
}

}  // namespace pelagon::io
