// Paths as the program holds them: UTF-8 text on every system (on Windows the
// command line arrives as UTF-16 and is converted once, in the program's main),
// turned into the system's own form only where a file is opened, made, listed
// or removed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace pelagon::io {

// The std::filesystem path of a path held as UTF-8 (on Windows its UTF-16, never
// through the ANSI code page).
std::filesystem::path FsPath(const std::string& path);
// A std::filesystem path as UTF-8.
std::string PathText(const std::filesystem::path& path);

// The C runtime's open and fopen of a path held as UTF-8 (on Windows _wopen and
// _wfopen of its UTF-16).
int OpenFile(const std::string& path, int flags, int mode = 0);
std::FILE* OpenStream(const std::string& path, const char* mode);

// name in folder: "folder/name"; on Windows with the separator the folder
// uses ("C:\out\name", and always "\" after "\\?\", where "/" is a character of
// the name), so that a path a message prints reads one way.
std::string JoinPath(const std::string& folder, const std::string& name);

// Why the system could not hold a file at path, as the end of a sentence
// ("Windows drops the trailing space of a name"); nothing when it can. POSIX
// holds every name; on Windows this catches before anything is made what the
// system would change or refuse: a trailing space or dot of a name, the
// characters " * : < > ? | and controls in a name, a drive the machine does not
// have, and a full path that leaves no room for the temporary written beside
// the file (the classic 259-character limit; "\\?\" paths have none).
std::optional<std::string> OutputPathProblem(const std::string& path);

// The same for a folder to be made: on Windows also a device such as NUL, which
// no folder can be, as the other systems refuse /dev/null ("Not a directory").
std::optional<std::string> FolderPathProblem(const std::string& path);

}  // namespace pelagon::io
