// Full paths as the system makes them (GetFullPathNameW): the current folder or
// drive put before a relative name, "." and ".." resolved, "/" made "\"; and
// the devices of the system's own namespace that a reserved name such as NUL or
// COM1 becomes in one ("\\.\NUL").
#pragma once

#include <string>

namespace pelagon::io {

// The full path of path; empty when the system cannot make one (the reason in
// GetLastError).
std::wstring FullPath(const std::wstring& path);

// Whether a full path names a device ("\\.\NUL", "\\.\COM1"), told from the name
// alone, before anything is opened.
bool IsDevicePath(const std::wstring& full);

}  // namespace pelagon::io
