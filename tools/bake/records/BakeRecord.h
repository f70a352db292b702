// What a part records of its frames, so that a gather can check them and write
// the point caches and bake.json without evaluating the ocean, and a resume can
// tell which frames are done.
//
// While a part runs, DIR/parts/part-K-of-M.journal holds one line of JSON per
// entry, appended and synced as each frame's files are committed:
//   {"part": "2/4", "bake": IDENTITY, "pngScale": S, "recordSha256": …}   the header
//   {"frame": 12, "files": [{"file": …, "bytes": …, "sha256": …, "modified": …}, …],
//    "points": SHA-256 of its slot in the point store,
//    "motion": {"step": …, "change": …, "height": …},
//    "loopResidual": …, "recordSha256": …}                             one per frame
// Once every frame is in, the part writes DIR/parts/part-K-of-M.json, the same
// in one document ("format": "pelagon-bake-part", "formatVersion": 3, the
// header's keys, "points" naming the store (or, from version 3, the point
// cache its frames were written into in place, DIR/parts/ocean.pc2 or
// ocean.mdd: the first the formats choose), "frames": [every frame's entry in
// order, without a digest of its own], "recordSha256"), and removes the
// journal. IDENTITY is the identity of the bake's sidecar (BakeSidecar.h).
// "pngScale" (with PNG maps only) is the S of IDENTITY's
// maps.png.displacement (offset -S, range 2S). "modified" (from version 3,
// where the file system gives one) is the file's modification time once it was
// in place, an integer of nanoseconds since 1970 (UTC); a record of version 2
// has none and reads as before. "recordSha256", last, is the
// digest of the line or document without it (RecordSeal.h). RecordFiles.h
// reads them back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/bake/job/BakeParts.h"
#include "tools/bake/job/BakePlan.h"

namespace pelagon::bake {

constexpr const char* kRecordFormat = "pelagon-bake-part";
constexpr int kRecordFormatVersion = 3;
// The oldest version the reader takes: 2, the same without "modified".
constexpr int kRecordOldestVersion = 2;

struct PartRecord {
    PartOf part;
    bool complete = false;  // read from the .json record, not a journal
    nlohmann::ordered_json identity;
    std::optional<float> pngScale;
    std::vector<FrameResult> frames;  // as recorded, each frame once (the last entry wins)
    // Its frames' vertices written in place into DIR/parts/ocean.pc2 (.mdd),
    // not into the part's store (PointCacheInPlace.h).
    bool inPlace = false;
};

// The journal's header line and a frame's entry line (no line breaks).
std::string journalHeader(PartOf part, const nlohmann::ordered_json& identity, std::optional<float> pngScale);
std::string frameEntry(const BakePlan& plan, const FrameResult& result);

// The name of the cache a record of frames written in place names: the first
// the formats choose ("ocean.pc2").
std::string inPlaceName(const BakePlan& plan);

// The complete record of a part whose frames are all in `frames`.
std::string partRecordText(const BakePlan& plan, const PartRecord& record);

// The parts of any split that have a record or a journal in DIR/parts.
std::vector<PartOf> recordedParts(const std::string& partsDir);
// The same, false with a one-line error when the folder is there but cannot be
// listed (no descriptor free, no permission): no records is not to be assumed.
bool listRecordedParts(const std::string& partsDir, std::vector<PartOf>& parts, std::string& error);

// The first option in which two identities differ, as one line that names it
// ("--seed 9 here, 5 in WHERE"); nothing when they are the same.
std::optional<std::string> identityDifference(const nlohmann::ordered_json& ours,
                                              const nlohmann::ordered_json& theirs, const std::string& where);

}  // namespace pelagon::bake
