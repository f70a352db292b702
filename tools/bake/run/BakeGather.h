// The gather of a bake's parts: every part's record checked against the bake
// (its identity, its frames), each listed file's size and modification time
// (with verify, its bytes against its digest, and every frame's vertices),
// then the point caches finished (PointCacheInPlace.h), bake.json written, and
// what the parts wrote in the parts folder removed. The folder is then byte for byte what one machine
// writes. When parts are missing or damaged nothing is written, and the error
// names each part to run again; a record missing or damaged is named before
// any file is read.
//
// A bake on one machine ends the same way, from the records it holds in memory
// and without checking again what it has just written.
#pragma once

#include <string>
#include <vector>

#include "tools/bake/folder/ByteProgress.h"
#include "tools/bake/run/BakeContext.h"
#include "tools/bake/records/BakeRecord.h"

namespace pelagon::bake {

struct GatherInput {
    int count = 1;                        // M
    const std::vector<PartRecord>* held = nullptr;  // the records, when this run made them
    bool check = true;                    // check the files against the records
    // Read every file and frame back and check its digest; else a file is
    // trusted when it has its recorded size and modification time (the part
    // hashed and synced it before recording it).
    bool verify = false;
    // Where the point caches' hashing shows its bytes (the run's bar), if anywhere.
    ByteProgress* progress = nullptr;
};

// Done; Failed with one line (parts missing or damaged, named: run again;
// a file that cannot be read or written); Refused (a record of another bake:
// the line names the option); Stopped.
BakeEnd gatherParts(BakeContext& ctx, const GatherInput& input);

// "part 2/8 (frames 12-23) is" / "parts 2/8 (frames 12-23) and 5/8 (...) are"
// missing or damaged.
std::string describeMissing(const BakeContext& ctx, const std::vector<int>& parts, int count);

// Prints the warning for a bake that does not move, if it does not.
void warnIfStill(const BakeContext& ctx, const BakeMotion& motion);

}  // namespace pelagon::bake
