// The point caches written in place: every frame's vertices go straight into
// their slot of DIR/parts/ocean.pc2 (and ocean.mdd), files given their whole
// size by whichever writer makes them, by whichever part bakes the frame; the
// gather then writes the headers, syncs the files and renames them into the
// folder, so that the vertices cross the file system once.
//
// The SHA-256 of a cache, which bake.json lists, is a digest of its bytes in
// order. It is made by the parts as they end, in a chain: part K's link
// (DIR/parts/part-K-of-M.chain) holds the hash's running state after the header
// and the frames of parts 1 to K, made from link K-1 by reading part K's own
// frames back. A part that ends after its next ones carries the chain on
// through every part recorded after it, so whichever part ends last finishes
// it, and the gather reads no vertices at all. Each link also holds a digest
// of the frame digests its parts recorded, so that a link made over other
// frames (a part baked again since) is not taken: the gather hashes what the
// chain lacks itself. Where the hash's state cannot be written out
// (io/Sha256State.h) there are no links and the gather hashes the files.
//
// A link: {"part": "K/M", "frames": hex digest, "caches": {"ocean.pc2": state,
// ...}, "recordSha256": ...} (RecordSeal.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bake/folder/ByteProgress.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/bake/job/BakePlan.h"
#include "tools/bake/job/PointStore.h"
#include "tools/bake/records/BakeRecord.h"
#include "tools/bake/records/BakeSidecar.h"
#include "tools/formats/PointCacheWriter.h"

namespace pelagon::bake {

// The cache rows the formats choose, in the table's order.
std::vector<const OutputRow*> cacheRows(const BakePlan& plan);
formats::PointCacheLayout cacheLayoutOf(const BakePlan& plan, const OutputRow& row, std::int32_t points);
inline std::string chainName(PartOf part) { return partStem(part) + ".chain"; }

// The caches of a bake opened to write frames into, in DIR/parts.
struct InPlaceCaches {
    std::vector<const OutputRow*> rows;
    std::vector<std::unique_ptr<PointStore>> files;  // one per row

    // Opens (makes, sizes) each; the plan's store (and mddStore) then point
    // into them. False with a one-line error.
    bool open(BakePlan& plan, const std::string& partsDir, std::int32_t points, std::string& error);
    std::vector<std::string> paths() const;
};

// After part `part` is recorded: its link of the chain, when the link before
// it is there, and the links of the parts after it that are recorded, in
// turn, each cache hashed on a thread of its own (up to `threads`), the bytes
// reported to progress (when given) as "writing ocean.pc2, ocean.mdd". Faults
// only leave links out (the gather hashes instead).
void extendCacheChain(const BakePlan& plan, const std::string& partsDir, PartOf part, std::int32_t points,
                      int threads, ByteProgress* progress = nullptr);

// The gather's caches from the parts' records: the frames of parts that kept
// stores copied into place; with verify, every frame's slot read and checked
// against its digest (the parts whose slots fail go into damaged, which may
// name parts already; nothing is written while it names any); the headers written, the digests taken from the chain or
// hashed (the bytes hashed reported to progress, as extendCacheChain does),
// the files synced and renamed into the folder, and their sidecar entries
// appended to outputs. False with a one-line error (or "stopped" on a stop
// signal).
struct CacheGather {
    std::vector<SidecarOutput> outputs;
    std::uint64_t bytes = 0;
};
bool gatherCaches(const BakePlan& plan, const std::string& partsDir, const std::vector<PartRecord>& records,
                  std::int32_t points, bool verify, int threads, std::vector<int>& damaged, CacheGather& made,
                  std::string& error, ByteProgress* progress = nullptr);

}  // namespace pelagon::bake
