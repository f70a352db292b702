// What a bake removes from its folder, by the folder's rule (FolderLock.h): a
// writer that holds the folder exclusively removes what an earlier bake left
// (the files of the program's own output names that this bake will not write,
// the records in DIR/parts, and temporaries of any name a bake writes); a part
// removes only the temporaries of its own frames' files and of its own record.
// Nothing else in the folder or in DIR/parts is removed.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tools/bake/job/BakeParts.h"
#include "tools/bake/job/BakePlan.h"

namespace pelagon::bake {

// Every file the plan's bake writes into its folder, the sidecar included.
std::set<std::string> outputNamesOf(const BakePlan& plan);

// Why the system could not hold the bake's files in its folder, found before
// anything is made: io::FolderPathProblem of the folder, io::OutputPathProblem
// of the longest path the bake writes (a frame's file, the sidecar, the lock,
// the records of part M of M in DIR/parts); nothing when it can.
std::optional<std::string> folderCannotHold(const BakePlan& plan, int parts);

// For an exclusive holder: the temporaries in the folder and in its parts
// folder, of any name a bake writes there.
void removeStaleTemporaries(const std::string& dir);

// For a part: the temporaries of its frames' files and of its record.
void removePartTemporaries(const BakePlan& plan, PartOf part, FrameSpan span);

// For an exclusive holder of a folder an earlier bake wrote (`earlier`: its
// lock file was there, or bake.json or DIR/parts is): the sidecar, then every
// regular file of the folder itself with a name a bake writes (isOutputName)
// that `keep` does not hold, listed in a record or not (an interrupted bake's
// last frames are in none), then what a bake writes in the parts folder.
// Without an earlier bake only the parts folder's files. False with a
// one-line error when the sidecar or the records cannot be removed.
bool clearEarlierBake(const BakePlan& plan, const std::set<std::string>& keep, bool earlier, std::string& error);

// Whether a name in DIR/parts is one a bake writes there: a part's record,
// journal, point store or lock file (BakeParts.h).
bool isPartsName(std::string_view name);

// Nothing when DIR/parts is missing or a folder; else the one-line error for a
// writer that would keep its records there ("DIR/parts" is a symbolic link).
std::optional<std::string> partsFolderRefused(const std::string& parts);

// Removes what a bake writes in the parts folder (isPartsName, and their
// temporaries; regular files only), then the folder if that leaves it empty.
// A parts that is not a folder, and anything else in it, stays. False with
// the error when a record or journal cannot be removed.
bool removePartsFolder(const std::string& parts, std::string& error);
inline void removePartsFolder(const std::string& parts) {
    std::string ignored;
    removePartsFolder(parts, ignored);
}

}  // namespace pelagon::bake
