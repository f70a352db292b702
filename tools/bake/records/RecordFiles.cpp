#include "tools/bake/records/RecordFiles.h"

#include <cfloat>
#include <filesystem>
#include <new>
#include <set>
#include <string_view>

#include "host/SceneDocument.h"
#include "io/MessageText.h"
#include "tools/bake/records/BakeSidecar.h"
#include "tools/bake/records/JsonFields.h"
#include "tools/bake/job/MapImages.h"
#include "tools/bake/records/RecordSeal.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kMaxDepth = host::kMaxSceneDepth;  // a record nests 7 levels deep
constexpr std::int64_t kSidecarVersion = 1;

FileRead damaged(const std::string& path, const std::string& fault, std::string& why) {
    why = io::quote(path) + ": " + fault;
    return FileRead::Damaged;
}

// One JSON value, nothing after it; false with "byte N ...". A document nested
// deeper than kMaxDepth is refused before it is parsed (writing it out again
// for its digest, or comparing it, would recurse as deep).
bool parseJson(std::string_view text, json& doc, std::string& fault) {
    if (const std::size_t at = host::OffsetBeyondDepth(std::string(text), kMaxDepth); at < text.size()) {
        fault = "byte " + std::to_string(at + 1) + " opens a level deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    try {
        doc = json::parse(text.begin(), text.end());
        return true;
    } catch (const json::parse_error& e) {
        fault = "byte " + std::to_string(e.byte) + " is not valid JSON";
    } catch (const json::exception&) {
        fault = "not valid JSON";
    }
    return false;
}

// The document of a record or journal line: JSON, an object, its own digest
// matching.
bool sealedDocument(std::string_view text, json& doc, std::string& fault) {
    if (!parseJson(text, doc, fault)) return false;
    if (!doc.is_object()) {
        fault = "the document is not an object";
        return false;
    }
    return unseal(doc, fault);
}

// The PNG displacement scale S that an identity's map options give (offset -S
// and range 2S, as the sidecar writes them); nothing without PNG maps.
bool identityScale(const json& identity, const std::string& place, JsonFields& f, std::optional<float>& scale) {
    scale.reset();
    std::string at = placeOf(place, "maps");
    const json* maps = f.optional(identity, place, "maps");
    const json* png = maps ? f.optional(*maps, at, "png") : nullptr;
    if (!png) return f.ok();
    at = placeOf(at, "png");
    const json* d = f.member(*png, at, "displacement");
    at = placeOf(at, "displacement");
    const json* offset = d ? f.member(*d, at, "offset") : nullptr;
    const json* range = offset ? f.member(*d, at, "range") : nullptr;
    double o = 0.0, r = 0.0;
    if (!range || !f.finite(*offset, placeOf(at, "offset"), o) || !f.nonNegative(*range, placeOf(at, "range"), r))
        return false;
    if (!(o < 0.0 && -o <= FLT_MAX)) return f.fail(placeOf(at, "offset"), "is not the offset of a PNG scale (-S, S > 0)");
    const float s = float(-o);
    const surface::PngEncoding e = pngEncoding(MapKind::Displacement, s);
    if (double(e.offset) != o || double(e.range) != r)
        return f.fail(at, "does not hold the encoding of one PNG scale (offset -S, range 2S)");
    scale = s;
    return true;
}

// The header a record and a journal share: the part, the bake's identity and
// the PNG scale, which must be the one the identity's map options give.
bool headerOf(const json& doc, PartOf part, JsonFields& f, PartRecord& record) {
    const json* p = f.member(doc, "", "part");
    if (!p || !f.exactly(*p, "part", part.text())) return false;
    const json* bake = f.member(doc, "", "bake");
    if (!bake || !f.object(*bake, "bake")) return false;
    record.part = part;
    record.identity = *bake;
    std::optional<float> implied;
    if (!identityScale(*bake, "bake", f, implied)) return false;
    record.pngScale.reset();
    if (const json* s = f.optional(doc, "", "pngScale")) {
        double v = 0.0;
        if (!f.finite(*s, "pngScale", v)) return false;
        if (!(v > 0.0 && v <= FLT_MAX)) return f.fail("pngScale", "is not a positive number of object units");
        record.pngScale = float(v);
    }
    if (record.pngScale == implied) return true;
    return f.fail("pngScale", !implied             ? "is given, but the bake has no PNG maps"
                              : !record.pngScale ? "is missing, but the bake has PNG maps"
                                                 : "differs from the scale of bake.maps.png.displacement");
}

// A frame's entry against the plan: one of its frames, each file one the
// plan's formats write for that frame, each kind once, every figure in range.
bool entryOf(const json& entry, const std::string& place, const BakePlan& plan, JsonFields& f, FrameResult& r) {
    const std::vector<BakeFrame>& frames = plan.selection.frames;
    const json* frame = f.member(entry, place, "frame");
    if (!frame) return false;
    if (frames.empty()) return f.fail(placeOf(place, "frame"), "is a frame of a bake without frames");
    std::int64_t number = 0;
    if (!f.integer(*frame, placeOf(place, "frame"), frames.front().number, frames.back().number, number)) return false;
    r = FrameResult();
    r.index = std::int32_t(number - frames.front().number);
    const std::string filesAt = placeOf(place, "files");
    const json* files = f.member(entry, place, "files");
    if (!files || !f.array(*files, filesAt)) return false;
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const std::string at = placeOf(filesAt, i);
        const json& file = (*files)[i];
        const json* name = f.member(file, at, "file");
        const json* bytes = name ? f.member(file, at, "bytes") : nullptr;
        const json* sha = bytes ? f.member(file, at, "sha256") : nullptr;
        std::string text;
        if (!sha || !f.text(*name, placeOf(at, "file"), text)) return false;
        const OutputRow* row = nullptr;
        for (const OutputRow& candidate : kOutputs) {
            if (candidate.chosen(plan.formats) && frameOutputName(candidate.kind, int(number), plan.digits) == text)
                row = &candidate;
        }
        if (!row)
            return f.fail(placeOf(at, "file"), io::quote(io::excerpt(text)) + " is no file of frame " +
                                                   std::to_string(number) + " in this bake's formats");
        const std::uint32_t bit = 1u << static_cast<int>(row->kind);
        if (seen & bit) return f.fail(placeOf(at, "file"), "lists " + io::quote(text) + " a second time");
        seen |= bit;
        OutputRecord o;
        o.kind = row->kind;
        if (!f.count(*bytes, placeOf(at, "bytes"), o.bytes) || !f.digest(*sha, placeOf(at, "sha256"), o.digest))
            return false;
        r.outputs.push_back(o);
    }
    if (const json* points = f.optional(entry, place, "points")) {
        if (!f.digest(*points, placeOf(place, "points"), r.points)) return false;
        r.hasPoints = true;
    }
    if (const json* motion = f.optional(entry, place, "motion")) {
        const std::string at = placeOf(place, "motion");
        const json* step = f.member(*motion, at, "step");
        const json* change = step ? f.member(*motion, at, "change") : nullptr;
        const json* height = change ? f.member(*motion, at, "height") : nullptr;
        if (!height || !f.nonNegative(*step, placeOf(at, "step"), r.motion.step) ||
            !f.nonNegative(*change, placeOf(at, "change"), r.motion.change) ||
            !f.nonNegative(*height, placeOf(at, "height"), r.motion.height))
            return false;
        r.hasMotion = true;
    }
    if (const json* residual = f.optional(entry, place, "loopResidual")) {
        if (!f.nonNegative(*residual, placeOf(place, "loopResidual"), r.residual)) return false;
        r.hasResidual = true;
    }
    return f.ok();
}

// Each frame once: a later entry of a frame replaces an earlier one.
void addFrame(PartRecord& record, const FrameResult& r) {
    for (FrameResult& f : record.frames) {
        if (f.index == r.index) {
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
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The names of the files an entry lists, for a header read of another bake.
bool listedNames(const json& entry, const std::string& place, JsonFields& f, std::vector<std::string>& names) {
    const json* files = f.member(entry, place, "files");
    if (!files || !f.array(*files, placeOf(place, "files"))) return false;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const std::string at = placeOf(placeOf(place, "files"), i);
        const json* name = f.member((*files)[i], at, "file");
        std::string text;
        if (!name || !f.text(*name, placeOf(at, "file"), text)) return false;
        names.push_back(text);
    }
    return true;
}

bool sidecarOutputs(const json& doc, JsonFields& f, std::vector<SidecarListing>& outputs) {
    const json* list = f.member(doc, "", "outputs");
    if (!list || !f.array(*list, "outputs")) return false;
    std::set<std::string> names;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string at = placeOf("outputs", i);
        const json& o = (*list)[i];
        SidecarListing listing;
        std::string format, holds;
        std::int64_t frame = 0;
        const json* file = f.member(o, at, "file");
        const json* fmt = file ? f.member(o, at, "format") : nullptr;
        const json* hold = fmt ? f.member(o, at, "holds") : nullptr;
        const json* bytes = hold ? f.member(o, at, "bytes") : nullptr;
        const json* sha = bytes ? f.member(o, at, "sha256") : nullptr;
        if (!sha || !f.text(*file, placeOf(at, "file"), listing.file) || !f.text(*fmt, placeOf(at, "format"), format) ||
            !f.text(*hold, placeOf(at, "holds"), holds) || !f.count(*bytes, placeOf(at, "bytes"), listing.bytes) ||
            !f.digest(*sha, placeOf(at, "sha256"), listing.digest))
            return false;
        if (const json* number = f.optional(o, at, "frame")) {
            if (!f.integer(*number, placeOf(at, "frame"), 0, INT32_MAX, frame)) return false;
        }
        if (!isOutputName(listing.file) || listing.file == kSidecarName)
            return f.fail(placeOf(at, "file"), io::quote(io::excerpt(listing.file)) + " is no file a bake writes");
        if (!names.insert(listing.file).second)
            return f.fail(placeOf(at, "file"), "lists " + io::quote(listing.file) + " a second time");
        outputs.push_back(listing);
    }
    return true;
}

// A figure of the sidecar's motion or loop residual: a finite number, or null
// (no loop residual; a motion beyond every finite number, as JSON writes an
// infinity).
bool figureOrNull(const json& doc, const std::string& place, const char* key, JsonFields& f) {
    const json* value = f.member(doc, place, key);
    double ignored = 0.0;
    return value && (value->is_null() || f.nonNegative(*value, placeOf(place, key), ignored));
}

FileRead outOfMemory(const std::string& path, std::string& why) {
    why = "not enough memory to read " + io::quote(path);
    return FileRead::Refused;
}

}  // namespace

std::uint64_t recordBound(std::size_t frames) {
    constexpr std::uint64_t floor = std::uint64_t(64) << 20, perFrame = 4096;
    const std::uint64_t most = (~std::uint64_t(0) - floor) / perFrame;
    return floor + perFrame * std::min<std::uint64_t>(frames, most);
}

FileRead parsePartRecord(const std::string& text, const std::string& path, PartOf part, const BakePlan& plan,
                         PartRecord& record, std::string& why) {
    record = PartRecord();
    record.part = part;
    try {
        json doc;
        std::string fault;
        if (!sealedDocument(text, doc, fault)) return damaged(path, fault, why);
        JsonFields f;
        std::int64_t version = 0;
        const json* format = f.member(doc, "", "format");
        const json* formatVersion = format ? f.member(doc, "", "formatVersion") : nullptr;
        if (!formatVersion || !f.exactly(*format, "format", kRecordFormat) ||
            !f.integer(*formatVersion, "formatVersion", kRecordFormatVersion, kRecordFormatVersion, version) ||
            !headerOf(doc, part, f, record))
            return damaged(path, f.fault(), why);
        if (const json* points = f.optional(doc, "", "points")) {
            const json* file = f.member(*points, "points", "file");
            const json* layout = file ? f.member(*points, "points", "layout") : nullptr;
            std::string ignored;
            if (!layout || !f.exactly(*file, "points.file", pointsName(part)) ||
                !f.text(*layout, "points.layout", ignored))
                return damaged(path, f.fault(), why);
        }
        const json* frames = f.member(doc, "", "frames");
        if (!frames || !f.array(*frames, "frames")) return damaged(path, f.fault(), why);
        std::vector<bool> seen(plan.selection.frames.size());
        for (std::size_t i = 0; i < frames->size(); ++i) {
            FrameResult r;
            if (!entryOf((*frames)[i], placeOf("frames", i), plan, f, r)) return damaged(path, f.fault(), why);
            if (seen[std::size_t(r.index)]) {
                f.fail(placeOf(placeOf("frames", i), "frame"), "is listed a second time");
                return damaged(path, f.fault(), why);
            }
            seen[std::size_t(r.index)] = true;
            record.frames.push_back(r);
        }
        record.complete = true;
        return FileRead::Read;
    } catch (const std::bad_alloc&) {
        record = PartRecord();
        return outOfMemory(path, why);
    }
}

FileRead parseJournal(const std::string& text, const std::string& path, PartOf part, const BakePlan& plan,
                      PartRecord& record, std::string& why) {
    record = PartRecord();
    record.part = part;
    try {
        const std::vector<std::string_view> lines = journalLines(text);
        if (lines.empty()) return damaged(path, "line 1: no header (the journal holds no whole line)", why);
        json header;
        std::string fault;
        JsonFields f;
        if (!sealedDocument(lines[0], header, fault)) return damaged(path, "line 1: " + fault, why);
        if (!headerOf(header, part, f, record)) return damaged(path, "line 1: " + f.fault(), why);
        // An entry that does not read is a frame not recorded: baked again.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            json entry;
            JsonFields g;
            FrameResult r;
            if (sealedDocument(lines[i], entry, fault) && entryOf(entry, "", plan, g, r)) addFrame(record, r);
        }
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
    const std::string recordPath = partsDir + "/" + recordName(part);
    FileRead got = readBoundedFile(recordPath, bound, text, why);
    if (got == FileRead::Read) return parsePartRecord(text, recordPath, part, plan, record, why);
    if (got != FileRead::Absent) return got;
    const std::string journalPath = partsDir + "/" + journalName(part);
    got = readBoundedFile(journalPath, bound, text, why);
    if (got == FileRead::Read) return parseJournal(text, journalPath, part, plan, record, why);
    return got;
}

FileRead parseRecordHeader(const std::string& text, const std::string& path, json& identity,
                           std::vector<std::string>& files, std::string& why) {
    try {
        std::string rest;
        const std::optional<PartOf> part = partOfName(std::filesystem::path(path).filename().string(), rest);
        if (!part || (rest != ".json" && rest != ".journal"))
            return damaged(path, "is not named as a part's record or journal", why);
        const bool journal = rest == ".journal";
        const std::vector<std::string_view> lines = journal ? journalLines(text) : std::vector<std::string_view>{text};
        const std::string line1 = journal ? "line 1: " : "";
        if (lines.empty()) return damaged(path, "line 1: no header (the journal holds no whole line)", why);
        json doc;
        std::string fault;
        JsonFields f;
        if (!sealedDocument(lines[0], doc, fault)) return damaged(path, line1 + fault, why);
        PartRecord header;
        if (!headerOf(doc, *part, f, header)) return damaged(path, line1 + f.fault(), why);
        std::vector<std::string> names;
        if (journal) {
            for (std::size_t i = 1; i < lines.size(); ++i) {
                json entry;
                JsonFields g;
                std::vector<std::string> listed;
                if (sealedDocument(lines[i], entry, fault) && listedNames(entry, "", g, listed))
                    names.insert(names.end(), listed.begin(), listed.end());
            }
        } else {
            const json* frames = f.member(doc, "", "frames");
            if (!frames || !f.array(*frames, "frames")) return damaged(path, f.fault(), why);
            for (std::size_t i = 0; i < frames->size(); ++i) {
                if (!listedNames((*frames)[i], placeOf("frames", i), f, names)) return damaged(path, f.fault(), why);
            }
        }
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
    const FileRead got = readBoundedFile(path, recordBound(plan.selection.frames.size()), text, why);
    return got == FileRead::Read ? parseRecordHeader(text, path, identity, files, why) : got;
}

FileRead parseSidecar(const std::string& text, const std::string& path, GatheredBake& sidecar, std::string& why) {
    sidecar = GatheredBake();
    try {
        json doc;
        std::string fault;
        if (!parseJson(text, doc, fault)) return damaged(path, fault, why);
        JsonFields f;
        std::int64_t version = 0;
        std::string ignored;
        const json* format = f.member(doc, "", "format");
        const json* formatVersion = format ? f.member(doc, "", "formatVersion") : nullptr;
        const json* program = formatVersion ? f.member(doc, "", "program") : nullptr;
        const json* name = program ? f.member(*program, "program", "name") : nullptr;
        const json* release = name ? f.member(*program, "program", "version") : nullptr;
        if (!release || !f.exactly(*format, "format", "pelagon-bake") ||
            !f.integer(*formatVersion, "formatVersion", kSidecarVersion, kSidecarVersion, version) ||
            !f.exactly(*name, "program.name", "pelagon") || !f.text(*release, "program.version", ignored))
            return damaged(path, f.fault(), why);
        for (const char* key : {"ocean", "grid", "frames"}) {
            const json* part = f.member(doc, "", key);
            if (!part || !f.object(*part, key)) return damaged(path, f.fault(), why);
        }
        for (const char* key : {"oceanOptions", "formats"}) {
            const json* part = f.member(doc, "", key);
            if (!part || !f.text(*part, key, ignored)) return damaged(path, f.fault(), why);
        }
        if (const json* uv = f.optional(doc, "", "uv"); uv && !f.text(*uv, "uv", ignored))
            return damaged(path, f.fault(), why);
        if (const json* maps = f.optional(doc, "", "maps"); maps && !f.object(*maps, "maps"))
            return damaged(path, f.fault(), why);
        const json* motion = f.member(doc, "", "motion");
        const json* hash = motion ? f.member(doc, "", "hash") : nullptr;
        if (!hash || !identityScale(doc, "", f, sidecar.pngScale) || !figureOrNull(doc, "", "loopResidual", f) ||
            !figureOrNull(*motion, "motion", "largestStep", f) || !figureOrNull(*motion, "motion", "largestChange", f) ||
            !f.exactly(*hash, "hash", "sha256") || !sidecarOutputs(doc, f, sidecar.outputs))
            return damaged(path, f.fault(), why);
        sidecar.identity = identityOf(doc);
        sidecar.document = std::move(doc);
        return FileRead::Read;
    } catch (const std::bad_alloc&) {
        sidecar = GatheredBake();
        return outOfMemory(path, why);
    }
}

FileRead readSidecar(const std::string& path, const BakePlan& plan, GatheredBake& sidecar, std::string& why) {
    sidecar = GatheredBake();
    std::string text;
    const FileRead got = readBoundedFile(path, recordBound(plan.selection.frames.size()), text, why);
    return got == FileRead::Read ? parseSidecar(text, path, sidecar, why) : got;
}

}  // namespace pelagon::bake
