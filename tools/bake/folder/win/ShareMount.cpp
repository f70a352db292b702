// On Windows the folder's locks are the system's byte-range locks, which SMB
// carries to the server: nothing is refused.
#include "tools/bake/folder/ShareLocks.h"

namespace pelagon::bake {

std::optional<std::string> unsharedLocksRefusal(const std::string&) { return std::nullopt; }

}  // namespace pelagon::bake
