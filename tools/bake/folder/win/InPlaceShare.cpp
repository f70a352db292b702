/*
 * Fixed answers for Windows: workers never write in place, whatever the folder.
 */
#include "tools/bake/folder/InPlaceShare.h"

namespace pelagon::bake {

std::optional<std::string> untrustedInPlaceShare(const std::string&) { return std::string("Windows"); }

bool workersWriteInPlace() { return false; }

}  // namespace pelagon::bake
