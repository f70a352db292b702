// On Windows: the kind from the path first (a folder does not open as a
// file), then from the open handle (GetFileType: a pipe or a character device
// such as NUL or CON is not a disk file), and the size from the handle, before
// a byte is read.
#include "tools/bake/records/BoundedFile.h"

#include <windows.h>

#include <filesystem>

#include "io/FileNames.h"
#include "io/win/SystemError.h"
#include "io/win/WideText.h"
#include "tools/bake/records/BoundedRead.h"

namespace pelagon::bake {
namespace {

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

FileRead readBoundedFile(const std::string& path, std::uint64_t limit, std::string& text, std::string& why) {
    text.clear();
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(io::FsPath(path), ec);
    if (status.type() == std::filesystem::file_type::not_found) return FileRead::Absent;
    if (!ec && status.type() != std::filesystem::file_type::regular) return bounded::notAFile(path, status.type(), why);
    Handle file;
    file.h = CreateFileW(io::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileRead::Absent;
        return bounded::cannotRead(path, io::SystemMessage(code), why);
    }
    if (GetFileType(file.h) != FILE_TYPE_DISK) return bounded::notAFile(path, std::filesystem::file_type::unknown, why);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size)) return bounded::cannotRead(path, io::SystemMessage(GetLastError()), why);
    return bounded::readAll(path, std::uint64_t(size.QuadPart), limit, text, why,
                            [&](char* data, std::size_t n, std::string& reason) -> long long {
                                DWORD got = 0;
                                const DWORD chunk = DWORD(n < (1u << 30) ? n : (1u << 30));
                                if (!ReadFile(file.h, data, chunk, &got, nullptr)) {
                                    reason = io::SystemMessage(GetLastError());
                                    return -1;
                                }
                                return got;
                            });
}

}  // namespace pelagon::bake
