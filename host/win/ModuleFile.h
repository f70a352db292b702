// A module file loaded by the Windows loader without its search: the name is
// made a full path first (a name without a folder is a file in the current
// folder, never one beside the program, in the system folder or on PATH), its
// kind is checked before it is opened (a folder or a device such as NUL or COM1
// is refused unopened), its headers and exports are read, and only then is it
// loaded. The module's own imports
// are found in its folder, the program's folder and the system folder, never on
// PATH or in the current folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace pelagon::host {

// The module at path (UTF-8), loaded; or null with problem set to the end of a
// sentence: "No such file or directory", "is a folder", "not a regular file but
// a character device", what its file shows it is not (PeCheck.h: "not a DLL but
// a program"), or the system's text for why the loader refused it; or null with
// missing set to the first of exports the file does not export by name. Its
// entry routine runs only once the file has passed those checks.
HINSTANCE LoadModuleFile(const std::string& path, const std::vector<std::string>& exports, std::string& problem,
                         std::string& missing);

}  // namespace pelagon::host
