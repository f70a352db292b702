// Whether a bake holds a lock file (FolderLock.h), asked without taking it:
// for farm status, and for the farm's parts and gathers, which wait for a lock
// another process holds (a node that hung and came back) instead of failing.
#pragma once

#include <string>

namespace pelagon::tool {

// Whether another process holds the lock file at `path`: any hold, or with
// `exclusiveOnly` an exclusive one (a plain bake, a gather, a whole resume).
// False when there is no such file or it cannot be asked.
bool lockHeld(const std::string& path, bool exclusiveOnly);

}  // namespace pelagon::tool
