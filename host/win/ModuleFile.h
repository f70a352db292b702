// A module file loaded by the Windows loader without its search: the name is
// made a full path first (a name without a folder is a file in the current
// folder, never one beside the program, in the system folder or on PATH), its
// kind is checked before it is opened (a folder or a device such as NUL or COM1
// is refused unopened), and only then is it loaded. The module's own imports
// are found in its folder, the program's folder and the system folder, never on
// PATH or in the current folder.
#pragma once

#include <windows.h>

#include <string>

namespace pelagon::host {

// The module at path (UTF-8), loaded; or null with
// problem set to the end of a sentence: "No such file or directory", "is a
// folder", "not a regular file but a character device", or the system's text
// for why the loader refused it ("Bad EXE format for ..."). The entry routine
// of a module that loads has run.
HINSTANCE LoadModuleFile(const std::string& path, std::string& problem);

}  // namespace pelagon::host
