// The system's text for a Win32 error code, as the one-line errors quote it:
// without the final full stop and line break ("Access is denied").
#pragma once

#include <string>

namespace pelagon::io {

std::string SystemMessage(unsigned long code);
// The same, with subject in place of the file a text names as "%1" ("%1 is
// not a valid Win32 application").
std::string SystemMessage(unsigned long code, const std::string& subject);

}  // namespace pelagon::io
