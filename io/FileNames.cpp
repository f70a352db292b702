/*
 * Hands paths to std::filesystem and the C runtime byte for byte, with no conversion, and the two
 * problem checks accept every path.
 */
#include "io/FileNames.h"

#include <fcntl.h>

namespace pelagon::io {

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(path); }

std::string PathText(const std::filesystem::path& path) { return path.string(); }

int OpenFile(const std::string& path, int flags, int mode) { return ::open(path.c_str(), flags, mode); }

std::FILE* OpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// The separator is added whatever folder ends with: "out/" and "a" give "out//a", which POSIX
// resolves like "out/a".
std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::optional<std::string> OutputPathProblem(const std::string&) { return std::nullopt; }

std::optional<std::string> FolderPathProblem(const std::string&) { return std::nullopt; }

}  // namespace pelagon::io
