// Temporaries left in a bake folder by a writer that did not finish: the
// ".NAME.XXXXXX" files beside their targets (io/TemporaryFile.h). A writer
// removes those of targets it owns: an exclusive holder of the folder every
// name a bake writes, a part the names of its own frames.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelagon::bake {

// NAME when fileName is ".NAME.XXXXXX" (six letters or digits), else nothing.
std::optional<std::string_view> temporaryTarget(std::string_view fileName);

// Removes the temporaries in dir (not below it) whose target name `owned`
// accepts. A folder that cannot be read has none to remove.
void removeTemporaries(const std::string& dir, const std::function<bool(std::string_view)>& owned);

}  // namespace pelagon::bake
