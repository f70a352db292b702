// A bake split into parts that separate processes (farm tasks) run: part K of M
// bakes a contiguous range of the bake's frames, the ranges as equal as
// possible, the first (count mod M) parts one frame longer. Any scheduler's array
// index and count map onto K and M.
//
// Each part keeps its bookkeeping in DIR/parts/:
//   part-K-of-M.json     its record once every frame is in (BakeRecord.h)
//   part-K-of-M.journal  the frames recorded so far, while it runs
//   part-K-of-M.points   the vertices of its frames, for the point caches
//   part-K-of-M.lock     held exclusively while it runs (FolderLock.h)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelagon::bake {

struct PartOf {
    int index = 1;  // K, from 1
    int count = 1;  // M

    bool whole() const { return count == 1; }
    std::string text() const;  // "2/4"
    bool operator==(const PartOf& o) const { return index == o.index && count == o.count; }
};

// Frames [begin, end) of the bake's frame list.
struct FrameSpan {
    std::size_t begin = 0, end = 0;
    std::size_t size() const { return end - begin; }
    bool contains(std::size_t i) const { return i >= begin && i < end; }
};

// Reads "K/M" (1 <= K <= M). Nothing when it reads, else the error.
std::optional<std::string> parsePart(std::string_view text, PartOf& part);

// The frames of part K of M of a bake of `frames` frames (M <= frames).
FrameSpan framesOfPart(std::size_t frames, PartOf part);

constexpr const char* kPartsFolder = "parts";

// "part-2-of-4" and its files' names in DIR/parts.
std::string partStem(PartOf part);
inline std::string recordName(PartOf part) { return partStem(part) + ".json"; }
inline std::string journalName(PartOf part) { return partStem(part) + ".journal"; }
inline std::string pointsName(PartOf part) { return partStem(part) + ".points"; }
inline std::string partLockName(PartOf part) { return partStem(part) + ".lock"; }

// The part whose stem a file name in DIR/parts begins with ("part-2-of-4.json"
// is part 2/4), with the rest of the name after the stem (".json").
std::optional<PartOf> partOfName(std::string_view name, std::string& rest);

}  // namespace pelagon::bake
