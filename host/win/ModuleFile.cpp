#include "host/win/ModuleFile.h"

#include <filesystem>

#include "host/win/PeCheck.h"
#include "io/FileKind.h"
#include "io/win/FullPath.h"
#include "io/win/SystemError.h"
#include "io/win/WideText.h"

namespace pelagon::host {

namespace {

constexpr const char* kMissing = "No such file or directory";

// The loader looks for a module's imports here: beside the module (the
// plug-in's SDK library sits beside it), beside the program (where the SDK
// library sits too) and in the system folder; never on PATH or in the current
// folder.
constexpr DWORD kSearch =
    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

std::string reason(DWORD code, const std::string& path) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return kMissing;
    return io::SystemMessage(code, path);
}

std::string kindOf(DWORD type) {
    using T = std::filesystem::file_type;
    return io::FileKindName(type == FILE_TYPE_CHAR ? T::character : type == FILE_TYPE_PIPE ? T::fifo : T::unknown);
}

// Why the file at full cannot be a module, from its kind: empty for a regular
// file. A device is refused by its name, unopened; anything else is opened for
// no access at all, only to ask its type.
std::string kindProblem(const std::wstring& full, const std::string& path) {
    if (io::IsDevicePath(full)) return "not a regular file but " + kindOf(FILE_TYPE_CHAR);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return reason(GetLastError(), path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "is a folder";
    HANDLE h = CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return reason(GetLastError(), path);
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    if (type != FILE_TYPE_DISK) return "not a regular file but " + kindOf(type);
    return {};
}

}  // namespace

HINSTANCE LoadModuleFile(const std::string& path, const std::vector<std::string>& exports, std::string& problem,
                         std::string& missing) {
    if (path.empty()) {
        problem = kMissing;
        return nullptr;
    }
    std::wstring full = io::FullPath(io::Widen(path));
    if (full.empty()) {
        problem = reason(GetLastError(), path);
        return nullptr;
    }
    problem = kindProblem(full, path);
    if (!problem.empty()) return nullptr;
    const PeModuleCheck check = CheckPeModule(full, exports);
    problem = check.problem;
    missing = check.missing;
    if (!problem.empty() || !missing.empty()) return nullptr;
    // The loader adds ".dll" to a name without an extension; a final dot, which
    // the system drops, keeps the name as it is.
    const std::size_t slash = full.find_last_of(L"\\/");
    if (full.find(L'.', slash == std::wstring::npos ? 0 : slash + 1) == std::wstring::npos) full += L'.';
    HINSTANCE h = LoadLibraryExW(full.c_str(), nullptr, kSearch);
    if (!h) problem = reason(GetLastError(), path);
    return h;
}

}  // namespace pelagon::host
