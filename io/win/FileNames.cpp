#include "io/FileNames.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "io/win/FullPath.h"
#include "io/win/WideText.h"

namespace pelagon::io {
namespace {

// The longest full path the system takes without the "\\?\" prefix, and what a
// temporary beside a file adds to its name ("." before it, "." and up to 12
// digits after it: TemporaryFile.cpp).
constexpr std::size_t kLongestPath = MAX_PATH - 1;
constexpr std::size_t kTemporaryExtra = 14;

bool verbatim(const std::string& path) { return path.rfind("\\\\?\\", 0) == 0; }
bool deviceSpace(const std::string& path) { return path.rfind("\\\\.\\", 0) == 0; }
bool separator(char c) { return c == '\\' || c == '/'; }
bool driveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the names of path begin, past its prefix, drive or share; the drive
// letter in drive (or 0).
std::size_t namesStart(const std::string& path, char& drive) {
    drive = 0;
    std::size_t at = 0;
    if (verbatim(path)) {
        at = 4;
        if (path.compare(at, 4, "UNC\\") == 0) at += 4;
    } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        // \\server\share: the server and share are names of their own kind.
        at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !separator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        return at;
    }
    if (path.size() >= at + 2 && driveLetter(path[at]) && path[at + 1] == ':') {
        drive = path[at];
        at += 2;
    }
    return at;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Why name, one name in path, cannot be a Windows name; the name is quoted
// when it is not the whole path.
std::optional<std::string> nameProblem(const std::string& name, const std::string& path) {
    const std::string which = name == path ? std::string() : " (" + quoted(name) + ")";
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    for (unsigned char c : name) {
        if (c < 0x20) return "a Windows name cannot hold control characters" + which;
        if (std::string_view("\"*:<>?|").find(static_cast<char>(c)) != std::string_view::npos)
            return std::string("a Windows name cannot hold the character ") + static_cast<char>(c) + which;
    }
    const char last = name.back();
    if (last == ' ' || last == '.')
        return std::string("Windows drops the trailing ") + (last == ' ' ? "space" : "dot") + " of a name" + which;
    return std::nullopt;
}

}  // namespace

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(Widen(path)); }

std::string PathText(const std::filesystem::path& path) { return Narrow(path.native()); }

int OpenFile(const std::string& path, int flags, int mode) {
    const std::wstring wide = Widen(path);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(wide.c_str(), flags, mode);
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
    const std::wstring wide = Widen(path), wideMode = Widen(mode);
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(wide.c_str(), wideMode.c_str());
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (verbatim(folder) && folder.back() == '\\') return folder + name;
    const std::size_t last = folder.find_last_of("\\/");
    const bool backslash = verbatim(folder) || (last != std::string::npos && folder[last] == '\\');
    return folder + (backslash ? "\\" : "/") + name;
}

std::optional<std::string> OutputPathProblem(const std::string& path) {
    if (path.empty() || deviceSpace(path)) return std::nullopt;
    char drive = 0;
    std::size_t at = namesStart(path, drive);
    if (drive != 0) {
        const unsigned bit = static_cast<unsigned>((drive | 0x20) - 'a');
        if ((GetLogicalDrives() & (1u << bit)) == 0)
            return std::string("there is no drive ") + static_cast<char>(drive & ~0x20) + ": on this machine";
    }
    const bool onlyBackslash = verbatim(path);
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && path[end] != '\\' && (onlyBackslash || path[end] != '/')) ++end;
        if (std::optional<std::string> problem = nameProblem(path.substr(at, end - at), path)) return problem;
        at = end + 1;
    }
    if (verbatim(path)) return std::nullopt;
    // A device name (NUL, CON) is no file in a folder and has no temporary.
    const std::wstring full = FullPath(Widen(path));
    if (full.empty() || IsDevicePath(full)) return std::nullopt;
    if (full.size() + kTemporaryExtra > kLongestPath)
        return "its full path, " + std::to_string(full.size()) + " characters and " +
               std::to_string(kTemporaryExtra) + " more for its temporary, is longer than the " +
               std::to_string(kLongestPath) + " Windows takes";
    return std::nullopt;
}

std::optional<std::string> FolderPathProblem(const std::string& path) {
    if (std::optional<std::string> problem = OutputPathProblem(path)) return problem;
    if (!path.empty() && IsDevicePath(FullPath(Widen(path)))) return std::string("Not a directory");
    return std::nullopt;
}

}  // namespace pelagon::io
