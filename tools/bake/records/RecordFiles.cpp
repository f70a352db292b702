/*
 * Turns the text of a part's record, a part's journal or the bake's sidecar into checked C++
 * values, or into one line that says what is wrong and where. The read functions fetch a file
 * within recordBound() and pass its text to the matching parse function, which parses the JSON,
 * checks the digest of a record or journal line, then walks the members through a JsonFields. The
 * first fault ends a record or sidecar, while a bad journal entry after the header is only
 * skipped. The field helpers give false and leave the fault in the JsonFields, and the parse
 * functions turn that into Damaged.
 */
#include "tools/bake/records/RecordFiles.h"

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <new>
#include <set>
#include <string_view>

#include "host/SceneDocument.h"
#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/Place.h"
#include "tools/bake/records/BakeSidecar.h"
#include "tools/bake/records/JsonFields.h"
#include "tools/bake/job/MapImages.h"
#include "tools/bake/records/RecordSeal.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kMaxDepth = host::kMaxSceneDepth;  // a record nests 7 levels deep
constexpr std::int64_t kSidecarVersion = 1;

// Sets the line and gives the result in one call, so that a parse function can leave with a single
// return statement.
FileRead damaged(const std::string& fault, std::string& why) {
    why = fault;
    return FileRead::Damaged;
}

// One JSON value, nothing after it, the text of the file or of one of its lines
// (at); false with the fault at its line and column. A document nested deeper
// than kMaxDepth is refused before it is parsed (writing it out again for its
// digest, or comparing it, would recurse as deep).
bool parseJson(std::string_view text, const io::Place& at, json& doc, std::string& fault) {
    // An offset inside the text is the place where a level too deep opens; one at or past the end
    // means the nesting is within the limit.
    if (const std::size_t deep = host::OffsetBeyondDepth(std::string(text), kMaxDepth); deep < text.size()) {
        fault = at.atOffset(text, deep).message("opens a level deeper than " + std::to_string(kMaxDepth));
        return false;
    }
    // parse_error derives from json::exception, so it has to be caught first. The second handler
    // takes what carries no byte position, such as the out_of_range thrown for 1e999. A
    // std::bad_alloc is neither and passes on to the parse function that called.
    try {
        doc = json::parse(text.begin(), text.end());
        return true;
    } catch (const json::parse_error& e) {
        // e.byte counts from 1: the byte where the text stopped being JSON.
        fault = at.atOffset(text, e.byte > 0 ? e.byte - 1 : 0).message("not valid JSON");
    } catch (const json::exception&) {
        fault = at.message("not valid JSON");
    }
    return false;
}

// The document of a record or journal line: JSON, an object, its own digest
// matching.
bool sealedDocument(std::string_view text, const io::Place& at, json& doc, std::string& fault) {
    if (!parseJson(text, at, doc, fault)) return false;
    // An array or a bare number is valid JSON too, so the kind is settled before unseal() works on
    // the document's members.
    if (!doc.is_object()) {
        fault = at.top().message("is not an object");
        return false;
    }
    return unseal(doc, at.top(), fault);
}

// The PNG displacement scale S that an identity's map options give (offset -S
// and range 2S, as the sidecar writes them); nothing without PNG maps.
bool identityScale(const json& identity, const io::Place& place, JsonFields& f, std::optional<float>& scale) {
    scale.reset();
    io::Place at = place.member("maps");
    const json* maps = f.optional(identity, place, "maps");
    const json* png = maps ? f.optional(*maps, at, "png") : nullptr;
    // Absent maps or png leave no fault, so this is true with scale empty. When the identity or
    // its maps is not an object, optional() has kept a fault and this is false. It also means f
    // must come in without an earlier fault.
    if (!png) return f.ok();
    at = at.member("png");
    // Each member is asked for only when the one before it was found, so a range that is not null
    // proves that d and offset are there too, and the one test below covers all three.
    const json* d = f.member(*png, at, "displacement");
    at = at.member("displacement");
    const json* offset = d ? f.member(*d, at, "offset") : nullptr;
    const json* range = offset ? f.member(*d, at, "range") : nullptr;
    double o = 0.0, r = 0.0;
    if (!range || !f.finite(*offset, at.member("offset"), o) || !f.nonNegative(*range, at.member("range"), r))
        return false;
    // The upper limit comes before the cast, since a double beyond FLT_MAX has no defined value as
    // a float.
    if (!(o < 0.0 && -o <= FLT_MAX)) return f.fail(at.member("offset"), "is not the offset of a PNG scale (-S, S > 0)");
    const float s = float(-o);
    const surface::PngEncoding e = pngEncoding(MapKind::Displacement, s);
    // Both figures are compared exactly, as doubles. An offset of -2.5 gives s = 2.5 and needs a
    // range of 5. An offset of -0.1 is refused, because 0.1 rounded to a float and widened again
    // is 0.10000000149.
    if (double(e.offset) != o || double(e.range) != r)
        return f.fail(at, "does not hold the encoding of one PNG scale (offset -S, range 2S)");
    scale = s;
    return true;
}

// The header a record and a journal share: the part, the bake's identity and
// the PNG scale, which must be the one the identity's map options give.
bool headerOf(const json& doc, const io::Place& top, PartOf part, JsonFields& f, PartRecord& record) {
    const json* p = f.member(doc, top, "part");
    if (!p || !f.exactly(*p, top.member("part"), part.text())) return false;
    const json* bake = f.member(doc, top, "bake");
    if (!bake || !f.object(*bake, top.member("bake"))) return false;
    record.part = part;
    record.identity = *bake;
    std::optional<float> implied;
    if (!identityScale(*bake, top.member("bake"), f, implied)) return false;
    record.pngScale.reset();
    if (const json* s = f.optional(doc, top, "pngScale")) {
        double v = 0.0;
        if (!f.finite(*s, top.member("pngScale"), v)) return false;
        // As in identityScale(), the limit has to hold before the value is narrowed to a float.
        if (!(v > 0.0 && v <= FLT_MAX)) return f.fail(top.member("pngScale"), "is not a positive number of object units");
        record.pngScale = float(v);
    }
    // Two empty optionals are equal, so a bake without PNG maps passes when it gives no scale.
    // Below this line the two differ, which is why !implied alone shows that a scale was given.
    if (record.pngScale == implied) return true;
    return f.fail(top.member("pngScale"), !implied             ? "is given, but the bake has no PNG maps"
                              : !record.pngScale ? "is missing, but the bake has PNG maps"
                                                 : "differs from the scale of bake.maps.png.displacement");
}

// A frame's entry against the plan: one of its frames, each file one the
// plan's formats write for that frame, each kind once, every figure in range.
bool entryOf(const json& entry, const io::Place& place, const BakePlan& plan, JsonFields& f, FrameResult& r) {
    const std::vector<BakeFrame>& frames = plan.selection.frames;
    const json* frame = f.member(entry, place, "frame");
    if (!frame) return false;
    // front() and back() below need at least one frame.
    if (frames.empty()) return f.fail(place.member("frame"), "is a frame of a bake without frames");
    std::int64_t number = 0;
    if (!f.integer(*frame, place.member("frame"), frames.front().number, frames.back().number, number)) return false;
    r = FrameResult();
    // The index is the distance from the plan's first frame: with frames 101 to 110, number 104
    // gives 3. This relies on the plan's frames being consecutive and in rising order, and
    // parsePartRecord() uses the result as a position among them.
    r.index = std::int32_t(number - frames.front().number);
    const io::Place filesAt = place.member("files");
    const json* files = f.member(entry, place, "files");
    if (!files || !f.array(*files, filesAt)) return false;
    // One bit per output kind, set once a file of that kind was listed. The kind's number is the
    // shift, so it must stay below 32.
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const io::Place at = filesAt.element(i);
        const json& file = (*files)[i];
        const json* name = f.member(file, at, "file");
        const json* bytes = name ? f.member(file, at, "bytes") : nullptr;
        const json* sha = bytes ? f.member(file, at, "sha256") : nullptr;
        std::string text;
        if (!sha || !f.text(*name, at.member("file"), text)) return false;
        const OutputRow* row = nullptr;
        // The entry does not state its kind. It is found by building the name of each chosen
        // output for this frame and comparing, so a name with another frame number or another
        // count of digits matches nothing.
        for (const OutputRow& candidate : kOutputs) {
            if (candidate.chosen(plan.formats) && frameOutputName(candidate.kind, int(number), plan.digits) == text)
                row = &candidate;
        }
        if (!row)
            return f.fail(at.member("file"), io::quote(io::excerpt(text)) + " is no file of frame " +
                                                 std::to_string(number) + " in this bake's formats");
        const std::uint32_t bit = 1u << static_cast<int>(row->kind);
        if (seen & bit) return f.fail(at.member("file"), "lists " + io::quote(text) + " a second time");
        seen |= bit;
        OutputRecord o;
        o.kind = row->kind;
        if (!f.count(*bytes, at.member("bytes"), o.bytes) || !f.digest(*sha, at.member("sha256"), o.digest))
            return false;
        // The time is optional and any 64-bit integer will do, negative ones included; without it
        // o.modified keeps its default.
        if (const json* modified = f.optional(file, at, "modified")) {
            std::int64_t time = 0;
            if (!f.integer(*modified, at.member("modified"), INT64_MIN, INT64_MAX, time)) return false;
            o.modified = time;
        }
        r.outputs.push_back(o);
    }
    if (const json* points = f.optional(entry, place, "points")) {
        if (!f.digest(*points, place.member("points"), r.points)) return false;
        r.hasPoints = true;
    }
    if (const json* motion = f.optional(entry, place, "motion")) {
        const io::Place at = place.member("motion");
        // A motion that is given must hold all three figures. They are looked up in turn, so a
        // missing step is reported before a missing change or height, and r.hasMotion is set only
        // when all have passed.
        const json* step = f.member(*motion, at, "step");
        const json* change = step ? f.member(*motion, at, "change") : nullptr;
        const json* height = change ? f.member(*motion, at, "height") : nullptr;
        if (!height || !f.nonNegative(*step, at.member("step"), r.motion.step) ||
            !f.nonNegative(*change, at.member("change"), r.motion.change) ||
            !f.nonNegative(*height, at.member("height"), r.motion.height))
            return false;
        r.hasMotion = true;
    }
    if (const json* residual = f.optional(entry, place, "loopResidual")) {
        if (!f.nonNegative(*residual, place.member("loopResidual"), r.residual)) return false;
        r.hasResidual = true;
    }
    return f.ok();
}

// Each frame once: a later entry of a frame replaces an earlier one.
void addFrame(PartRecord& record, const FrameResult& r) {
    for (FrameResult& f : record.frames) {
        if (f.index == r.index) {
            // The new entry takes the old one's position, so frames stay in the order in which
            // they first appeared: entries for 4, 5 and 4 again leave 4, 5 with the later figures
            // for 4.
            f = r;
            return;
        }
    }
    record.frames.push_back(r);
}

// The lines of a journal, each with its line break; the last one without
// (cut short by a crash) is left out.
std::vector<std::string_view> journalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // "a\nb\nc" gives "a" and "b". Empty lines are kept, so that lines[i] is line i + 1 of the
    // file in messages. The views point into text, which must outlive them.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The names of the files an entry lists, for a header read of another bake.
bool listedNames(const json& entry, const io::Place& place, JsonFields& f, std::vector<std::string>& names) {
    const json* files = f.member(entry, place, "files");
    if (!files || !f.array(*files, place.member("files"))) return false;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const io::Place at = place.member("files").element(i);
        const json* name = f.member((*files)[i], at, "file");
        std::string text;
        if (!name || !f.text(*name, at.member("file"), text)) return false;
        names.push_back(text);
    }
    return true;
}

// Only the name, size and digest reach the listing. The format, holds and frame members are
// checked for their type and then dropped, as they remain in the document itself. On false,
// outputs keeps the entries that passed before the fault.
bool sidecarOutputs(const json& doc, const io::Place& top, JsonFields& f, std::vector<SidecarListing>& outputs) {
    const json* list = f.member(doc, top, "outputs");
    if (!list || !f.array(*list, top.member("outputs"))) return false;
    std::set<std::string> names;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const io::Place at = top.member("outputs").element(i);
        const json& o = (*list)[i];
        SidecarListing listing;
        std::string format, holds;
        std::int64_t frame = 0;
        // The lookups form a chain, so sha is null when any of the five members is missing, and
        // the fault names the first one missing.
        const json* file = f.member(o, at, "file");
        const json* fmt = file ? f.member(o, at, "format") : nullptr;
        const json* hold = fmt ? f.member(o, at, "holds") : nullptr;
        const json* bytes = hold ? f.member(o, at, "bytes") : nullptr;
        const json* sha = bytes ? f.member(o, at, "sha256") : nullptr;
        if (!sha || !f.text(*file, at.member("file"), listing.file) || !f.text(*fmt, at.member("format"), format) ||
            !f.text(*hold, at.member("holds"), holds) || !f.count(*bytes, at.member("bytes"), listing.bytes) ||
            !f.digest(*sha, at.member("sha256"), listing.digest))
            return false;
        if (const json* number = f.optional(o, at, "frame")) {
            if (!f.integer(*number, at.member("frame"), 0, INT32_MAX, frame)) return false;
        }
        // The sidecar's own name is refused as well, so bake.json cannot list itself among its
        // outputs.
        if (!isOutputName(listing.file) || listing.file == kSidecarName)
            return f.fail(at.member("file"), io::quote(io::excerpt(listing.file)) + " is no file a bake writes");
        // insert() gives false in second when the name is in the set already.
        if (!names.insert(listing.file).second)
            return f.fail(at.member("file"), "lists " + io::quote(listing.file) + " a second time");
        outputs.push_back(listing);
    }
    return true;
}

// A figure of the sidecar's motion or loop residual: a finite number, or null
// (no loop residual; a motion beyond every finite number, as JSON writes an
// infinity).
bool figureOrNull(const json& doc, const io::Place& place, const char* key, JsonFields& f) {
    const json* value = f.member(doc, place, key);
    double ignored = 0.0;
    return value && (value->is_null() || f.nonNegative(*value, place.member(key), ignored));
}

// A journal without a whole line, not even its header.
std::string noHeader(const io::Place& file) {
    return file.line(1).message("no header (the journal holds no whole line)");
}

// Refused and not Damaged: running out of memory says nothing about the file's content, and
// Damaged would have a part baked again.
FileRead outOfMemory(const std::string& path, std::string& why) {
    why = "not enough memory to read " + io::quote(path);
    return FileRead::Refused;
}

}  // namespace

std::uint64_t recordBound(std::size_t frames) {
    constexpr std::uint64_t floor = std::uint64_t(64) << 20, perFrame = 4096;
    // The largest count for which the product and the sum still fit in 64 bits; larger counts are
    // cut to it, so the bound never wraps to a small number. For 1000 frames the result is
    // 67108864 + 4096000 = 71204864 bytes.
    const std::uint64_t most = (~std::uint64_t(0) - floor) / perFrame;
    return floor + perFrame * std::min<std::uint64_t>(frames, most);
}

namespace {

// The document's "format" exactly, and a "formatVersion" from oldest to newest.
bool formatIs(JsonFields& f, const json& doc, const io::Place& top, const char* format, std::int64_t newest,
              std::int64_t oldest) {
    const json* name = f.member(doc, top, "format");
    const json* number = name ? f.member(doc, top, "formatVersion") : nullptr;
    std::int64_t read = 0;
    return number && f.exactly(*name, top.member("format"), format) &&
           f.integer(*number, top.member("formatVersion"), oldest, newest, read);
}

}  // namespace

FileRead parsePartRecord(const std::string& text, const std::string& path, PartOf part, const BakePlan& plan,
                         PartRecord& record, std::string& why) {
    // Starting from a fresh record keeps an earlier read from showing through. After Damaged it
    // may still hold the header and the frames that passed before the fault.
    record = PartRecord();
    record.part = part;
    try {
        const io::Place file(path), top = file.top();
        json doc;
        std::string fault;
        if (!sealedDocument(text, file, doc, fault)) return damaged(fault, why);
        JsonFields f;
        if (!formatIs(f, doc, top, kRecordFormat, kRecordFormatVersion, kRecordOldestVersion) || !headerOf(doc, top, part, f, record))
            return damaged(f.fault(), why);
        if (const json* points = f.optional(doc, top, "points")) {
            const io::Place at = top.member("points");
            const json* name = f.member(*points, at, "file");
            const json* layout = name ? f.member(*points, at, "layout") : nullptr;
            std::string ignored, named;
            if (!layout || !f.text(*name, at.member("file"), named) || !f.text(*layout, at.member("layout"), ignored))
                return damaged(f.fault(), why);
            // The points lie either in the file inPlaceName() gives for the plan or in the part's
            // own points file; another name is a fault. The empty name is ruled out first, so it
            // never counts as in place, even if inPlaceName() gives an empty string.
            record.inPlace = !named.empty() && named == inPlaceName(plan);
            if (!record.inPlace && !f.exactly(*name, at.member("file"), pointsName(part))) return damaged(f.fault(), why);
        }
        const json* frames = f.member(doc, top, "frames");
        if (!frames || !f.array(*frames, top.member("frames"))) return damaged(f.fault(), why);
        // One flag for each frame of the plan, at the index that entryOf() sets. In a plan without
        // frames entryOf() fails before the empty vector is used.
        std::vector<bool> seen(plan.selection.frames.size());
        for (std::size_t i = 0; i < frames->size(); ++i) {
            const io::Place at = top.member("frames").element(i);
            FrameResult r;
            if (!entryOf((*frames)[i], at, plan, f, r)) return damaged(f.fault(), why);
            // A repeated frame is a fault in a record, whereas in a journal the later entry
            // replaces the earlier.
            if (seen[std::size_t(r.index)]) {
                f.fail(at.member("frame"), "is listed a second time");
                return damaged(f.fault(), why);
            }
            seen[std::size_t(r.index)] = true;
            record.frames.push_back(r);
        }
        // Set last, once the header and each listed frame have passed; parseJournal() does not set
        // it.
        record.complete = true;
        return FileRead::Read;
    } catch (const std::bad_alloc&) {
        // Drops what was read so far, so that a Refused record is not mistaken for a short one.
        record = PartRecord();
        return outOfMemory(path, why);
    }
}

FileRead parseJournal(const std::string& text, const std::string& path, PartOf part, const BakePlan& plan,
                      PartRecord& record, std::string& why) {
    record = PartRecord();
    record.part = part;
    try {
        const io::Place file(path);
        const std::vector<std::string_view> lines = journalLines(text);
        if (lines.empty()) return damaged(noHeader(file), why);
        json header;
        std::string fault;
        JsonFields f;
        // The header has to read, for without it the part and the bake of the entries are unknown.
        // A fault here makes the whole journal Damaged.
        if (!sealedDocument(lines[0], file.line(1), header, fault)) return damaged(fault, why);
        if (!headerOf(header, file.line(1).top(), part, f, record)) return damaged(f.fault(), why);
        // An entry that does not read is a frame not recorded: baked again.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const io::Place line = file.line(i + 1);
            json entry;
            // Each line needs its own JsonFields. The first fault stays in it and entryOf() ends
            // with f.ok(), so with a shared one a single bad line would make every later entry
            // fail. The text in fault is overwritten from line to line and not reported.
            JsonFields g;
            FrameResult r;
            if (sealedDocument(lines[i], line, entry, fault) && entryOf(entry, line.top(), plan, g, r))
                addFrame(record, r);
        }
        // A journal with a good header is Read even when no entry was; record.frames is then
        // empty.
        return FileRead::Read;
    } catch (const std::bad_alloc&) {
        record = PartRecord();
        return outOfMemory(path, why);
    }
}

FileRead readPartRecord(const std::string& partsDir, PartOf part, const BakePlan& plan, PartRecord& record,
                        std::string& why) {
    record = PartRecord();
    record.part = part;
    const std::uint64_t bound = recordBound(plan.selection.frames.size());
    std::string text;
    const std::string recordPath = io::JoinPath(partsDir, recordName(part));
    FileRead got = readBoundedFile(recordPath, bound, text, why);
    if (got == FileRead::Read) return parsePartRecord(text, recordPath, part, plan, record, why);
    // The journal is tried only when there is no record at all. A record that is there but cannot
    // be read, or does not parse, gives its own result and the journal is left alone.
    if (got != FileRead::Absent) return got;
    const std::string journalPath = io::JoinPath(partsDir, journalName(part));
    got = readBoundedFile(journalPath, bound, text, why);
    if (got == FileRead::Read) return parseJournal(text, journalPath, part, plan, record, why);
    return got;
}

FileRead parseRecordHeader(const std::string& text, const std::string& path, json& identity,
                           std::vector<std::string>& files, std::string& why) {
    try {
        const io::Place file(path);
        std::string rest;
        // The part comes from the file's name and is then checked against the header. For
        // part-2-of-5.journal that is part 2 of 5, with ".journal" in rest, which chooses between
        // the two layouts.
        const std::optional<PartOf> part = partOfName(io::FsPath(path).filename().string(), rest);
        if (!part || (rest != ".json" && rest != ".journal"))
            return damaged(file.message("is not named as a part's record or journal"), why);
        const bool journal = rest == ".journal";
        // A record counts as one line that holds the whole text, so lines can be empty only for a
        // journal.
        const std::vector<std::string_view> lines = journal ? journalLines(text) : std::vector<std::string_view>{text};
        // A journal's header is its first line; a record's, the file.
        const io::Place first = journal ? file.line(1) : file;
        if (lines.empty()) return damaged(noHeader(file), why);
        json doc;
        std::string fault;
        JsonFields f;
        if (!sealedDocument(lines[0], first, doc, fault)) return damaged(fault, why);
        PartRecord header;
        if (!headerOf(doc, first.top(), *part, f, header)) return damaged(f.fault(), why);
        std::vector<std::string> names;
        if (journal) {
            for (std::size_t i = 1; i < lines.size(); ++i) {
                const io::Place line = file.line(i + 1);
                json entry;
                JsonFields g;
                std::vector<std::string> listed;
                // As in parseJournal(), an entry that does not read is passed over, while in a
                // record below it makes the file Damaged.
                if (sealedDocument(lines[i], line, entry, fault) && listedNames(entry, line.top(), g, listed))
                    names.insert(names.end(), listed.begin(), listed.end());
            }
        } else {
            const io::Place top = file.top();
            const json* frames = f.member(doc, top, "frames");
            if (!frames || !f.array(*frames, top.member("frames"))) return damaged(f.fault(), why);
            for (std::size_t i = 0; i < frames->size(); ++i) {
                if (!listedNames((*frames)[i], top.member("frames").element(i), f, names)) return damaged(f.fault(), why);
            }
        }
        // The caller's identity and files change only here, after everything has passed. The names
        // are added to those already in files, and one can occur twice, as a journal may hold the
        // same frame more than once.
        identity = std::move(header.identity);
        files.insert(files.end(), names.begin(), names.end());
        return FileRead::Read;
    } catch (const std::bad_alloc&) {
        return outOfMemory(path, why);
    }
}

FileRead readRecordHeader(const std::string& path, const BakePlan& plan, json& identity,
                          std::vector<std::string>& files, std::string& why) {
    std::string text;
    // The bound follows this plan's frame count, even for a file of another bake, whose own count
    // is unknown until it is read.
    const FileRead got = readBoundedFile(path, recordBound(plan.selection.frames.size()), text, why);
    return got == FileRead::Read ? parseRecordHeader(text, path, identity, files, why) : got;
}

FileRead parseSidecar(const std::string& text, const std::string& path, GatheredBake& sidecar, std::string& why) {
    sidecar = GatheredBake();
    try {
        const io::Place file(path), top = file.top();
        json doc;
        std::string fault;
        // The sidecar is parsed without a digest check of its own. A top value that is not an
        // object is caught by formatIs(), whose first lookup needs one.
        if (!parseJson(text, file, doc, fault)) return damaged(fault, why);
        JsonFields f;
        std::string ignored;
        const io::Place programAt = top.member("program"), motionAt = top.member("motion");
        if (!formatIs(f, doc, top, "pelagon-bake", kSidecarVersion, kSidecarVersion)) return damaged(f.fault(), why);
        const json* program = f.member(doc, top, "program");
        const json* name = program ? f.member(*program, programAt, "name") : nullptr;
        const json* release = name ? f.member(*program, programAt, "version") : nullptr;
        if (!release || !f.exactly(*name, programAt.member("name"), "pelagon") ||
            !f.text(*release, programAt.member("version"), ignored))
            return damaged(f.fault(), why);
        for (const char* key : {"ocean", "grid", "frames"}) {
            const json* part = f.member(doc, top, key);
            if (!part || !f.object(*part, top.member(key))) return damaged(f.fault(), why);
        }
        for (const char* key : {"oceanOptions", "formats"}) {
            const json* part = f.member(doc, top, key);
            if (!part || !f.text(*part, top.member(key), ignored)) return damaged(f.fault(), why);
        }
        if (const json* uv = f.optional(doc, top, "uv"); uv && !f.text(*uv, top.member("uv"), ignored))
            return damaged(f.fault(), why);
        if (const json* maps = f.optional(doc, top, "maps"); maps && !f.object(*maps, top.member("maps")))
            return damaged(f.fault(), why);
        const json* motion = f.member(doc, top, "motion");
        const json* hash = motion ? f.member(doc, top, "hash") : nullptr;
        // The sidecar has its map options at the top level, so the document itself stands in for
        // the identity here. The tests run from left to right and stop at the first failure, so
        // the outputs are read last.
        if (!hash || !identityScale(doc, top, f, sidecar.pngScale) || !figureOrNull(doc, top, "loopResidual", f) ||
            !figureOrNull(*motion, motionAt, "largestStep", f) || !figureOrNull(*motion, motionAt, "largestChange", f) ||
            !f.exactly(*hash, top.member("hash"), "sha256") || !sidecarOutputs(doc, top, f, sidecar.outputs))
            return damaged(f.fault(), why);
        // The identity has to be taken before the next line moves the document away.
        sidecar.identity = identityOf(doc);
        sidecar.document = std::move(doc);
        return FileRead::Read;
    } catch (const std::bad_alloc&) {
        sidecar = GatheredBake();
        return outOfMemory(path, why);
    }
}

FileRead readSidecar(const std::string& path, const BakePlan& plan, GatheredBake& sidecar, std::string& why) {
    // Cleared before the read, so that a file that is absent or refused leaves nothing of an
    // earlier sidecar.
    sidecar = GatheredBake();
    std::string text;
    const FileRead got = readBoundedFile(path, recordBound(plan.selection.frames.size()), text, why);
    return got == FileRead::Read ? parseSidecar(text, path, sidecar, why) : got;
}

}  // namespace pelagon::bake
