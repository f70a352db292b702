// What a bake removes from its folder, by the folder's rule (FolderLock.h): a
// writer that holds the folder exclusively removes what an earlier bake left
// (the outputs its sidecar and records list that this bake will not write, its
// records, and temporaries of any name a bake writes); a part removes only the
// temporaries of its own frames' files and of its own record.
#pragma once

#include <set>
#include <string>

#include "tools/bake/BakeParts.h"
#include "tools/bake/BakePlan.h"

namespace pelagon::bake {

// Every file the plan's bake writes into its folder, the sidecar included.
std::set<std::string> outputNamesOf(const BakePlan& plan);

// For an exclusive holder: the temporaries in the folder and in its parts
// folder, of any name a bake writes there.
void removeStaleTemporaries(const std::string& dir);

// For a part: the temporaries of its frames' files and of its record.
void removePartTemporaries(const BakePlan& plan, PartOf part, FrameSpan span);

// For an exclusive holder: the outputs an earlier bake's sidecar and records
// list that `keep` does not hold, then the sidecar, then the parts folder.
// False with a one-line error when the sidecar or the records cannot be
// removed.
bool clearEarlierBake(const BakePlan& plan, const std::set<std::string>& keep, std::string& error);

}  // namespace pelagon::bake
