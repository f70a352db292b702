// What the Windows loader would run of a module, checked from its file before
// it is loaded. Loading a DLL runs its entry routine (and its imports'), whatever
// the file is; so the file is read first: a PE image of this build's machine
// that is a DLL, with an export directory inside one of its sections that names
// every export the host needs.
#pragma once

#include <string>
#include <vector>

namespace pelagon::host {

struct PeModuleCheck {
    // Empty when the file is a DLL of this build's machine; else what is wrong,
    // as the end of a sentence ("not a DLL but a program", "a module for x86,
    // not x64", "truncated: the section table ends past the end of the file").
    std::string problem;
    // Else the first of the names asked for that the file does not export by
    // name; empty when it exports them all.
    std::string missing;
};

// Checks the module file at the full path (UTF-16), a regular file.
PeModuleCheck CheckPeModule(const std::wstring& full, const std::vector<std::string>& exports);

}  // namespace pelagon::host
