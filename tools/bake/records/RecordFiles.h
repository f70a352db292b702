// The one reader of the files a bake reads back: a part's record
// (DIR/parts/part-K-of-M.json), its journal (part-K-of-M.journal) and the
// sidecar bake.json. Each is read only when it is a regular file of at most
// recordBound() bytes (BoundedFile.h), nested at most 64 levels deep, parsed
// without exceptions escaping, and every field is checked for its type and
// range before it is used (JsonFields.h): frames of the plan, each output kind
// at most once per frame, digests, finite motion figures, and a PNG scale that
// agrees with the record's own map options. A record and each journal line
// must match their own digest (RecordSeal.h).
//
// Every reader gives a FileRead (BoundedFile.h) and, unless Read or Absent,
// one line that names the file and the place as io/Place.h writes them:
// "\"d/parts/part-1-of-2.json\": frames[3].files[1].bytes: is not a count ...",
// "\"d/parts/part-1-of-2.json\": 1:12: not valid JSON", "\"... .journal\":
// line 1: pngScale: is missing ...".
// Damaged: the part is run again, or named by the gather; Refused: the bake
// stops with that line. A journal's lines after its header that do not read
// are frames not recorded (baked again), not damage; its last line without a
// line break (cut short by a crash) is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/bake/job/BakeParts.h"
#include "tools/bake/job/BakePlan.h"
#include "tools/bake/records/BakeRecord.h"
#include "tools/bake/records/BoundedFile.h"

namespace pelagon::bake {

// The largest record, journal or sidecar a bake of this many frames reads:
// 64 MiB (the ocean of the largest scene file a bake takes, with room) and
// 4 KiB per frame (a frame's entry takes about 1 kB with every format).
std::uint64_t recordBound(std::size_t frames);

// Part K's record from DIR/parts: the .json record when there is one, else the
// journal; Absent when the part has neither.
FileRead readPartRecord(const std::string& partsDir, PartOf part, const BakePlan& plan, PartRecord& record,
                        std::string& why);

// The same from text already read (path only names it): Read or Damaged.
FileRead parsePartRecord(const std::string& text, const std::string& path, PartOf part, const BakePlan& plan,
                         PartRecord& record, std::string& why);
FileRead parseJournal(const std::string& text, const std::string& path, PartOf part, const BakePlan& plan,
                      PartRecord& record, std::string& why);

// The header of a record or journal of any split (named part-K-of-M.json or
// .journal), maybe of another bake: its identity and the names of the files
// its frames list. The header is checked as a part's own (its PNG scale
// included); the frames are not checked against a plan.
FileRead readRecordHeader(const std::string& path, const BakePlan& plan, nlohmann::ordered_json& identity,
                          std::vector<std::string>& files, std::string& why);
FileRead parseRecordHeader(const std::string& text, const std::string& path, nlohmann::ordered_json& identity,
                           std::vector<std::string>& files, std::string& why);

// bake.json read back: the document as it stands (a resume writes it again
// with new digests), its identity, the PNG scale its map options give, and
// every output it lists (outputs[i] of the document), each name once.
struct SidecarListing {
    std::string file;
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> digest{};
};
struct GatheredBake {
    nlohmann::ordered_json document;
    nlohmann::ordered_json identity;
    std::optional<float> pngScale;
    std::vector<SidecarListing> outputs;
};
FileRead readSidecar(const std::string& path, const BakePlan& plan, GatheredBake& sidecar, std::string& why);
FileRead parseSidecar(const std::string& text, const std::string& path, GatheredBake& sidecar, std::string& why);

}  // namespace pelagon::bake
