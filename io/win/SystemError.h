// The system's text for a Win32 error code, as the one-line errors quote it:
// without the final full stop and line break ("Access is denied").
#pragma once

#include <string>

namespace pelagon::io {

std::string SystemMessage(unsigned long code);

}  // namespace pelagon::io
