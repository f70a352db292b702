// The system's text for a Win32 error code, as the one-line errors quote it:
// without the final full stop and line break ("Access is denied").
#pragma once

#include <string>

namespace pelagon::io {

std::string SystemMessage(unsigned long code);
// The same, with subject in place of the file a text names as "%1" ("%1 is
// not a valid Win32 application").
std::string SystemMessage(unsigned long code, const std::string& subject);

// errno for the Win32 errors a file operation meets (EIO for others), so that
// the callers' strerror texts stay right: a full disk is ENOSPC.
int ErrnoOf(unsigned long code);

}  // namespace pelagon::io
