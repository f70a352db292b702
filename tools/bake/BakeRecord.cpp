/*
 * Keeps the results of a part as JSON in two forms: a journal, with a header line and then a line
 * per frame, and a finished record that holds the same header fields and all frames in one
 * document. Both forms write a frame with entryJson and read it with entryOf, so a key changed in
 * one must change in the other. readPartRecord prefers the finished record and falls back to the
 * journal. recordedParts and readRecordHeader need no plan, and identityDifference words the first
 * mismatch between two bake identities, as command-line options where it can.
 */
#include "tools/bake/BakeRecord.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "io/Sha256.h"
#include "tools/bake/BakeJournal.h"
#include "tools/cli/Numbers.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kRecordFormat = "pelagon-bake-part";
constexpr const char* kPointsLayout =
    "slot k holds the part's k-th frame: x, y, z float32 little-endian of every vertex, as a PC2 sample";

std::string digestHex(const std::array<std::uint8_t, 32>& digest) { return io::toHex(digest.data(), digest.size()); }

// The frame is stored by its number and its files by name, not by index and kind; entryOf needs
// the same plan to turn them back. Optional keys are left out when there is no value, because
// their mere presence sets hasPoints, hasMotion and hasResidual on reading.
json entryJson(const BakePlan& plan, const FrameResult& r) {
    const int number = plan.selection.frames[std::size_t(r.index)].number;
    json entry;
    entry["frame"] = number;
    json files = json::array();
    for (const OutputRecord& o : r.outputs)
        files.push_back({{"file", frameOutputName(o.kind, number, plan.digits)},
                         {"bytes", o.bytes},
                         {"sha256", digestHex(o.digest)}});
    entry["files"] = files;
    if (r.hasPoints) entry["points"] = digestHex(r.points);
    if (r.hasMotion)
        entry["motion"] = {{"step", r.motion.step}, {"change", r.motion.change}, {"height", r.motion.height}};
    if (r.hasResidual) entry["loopResidual"] = r.residual;
    return entry;
}

// A frame's entry read back against the plan; false when it is not one of the
// plan's frames or lists a file the plan's formats do not write.
bool entryOf(const BakePlan& plan, const json& entry, FrameResult& r) {
    try {
        const std::vector<BakeFrame>& frames = plan.selection.frames;
        const int number = entry.at("frame").get<int>();
        if (frames.empty() || number < frames.front().number || number > frames.back().number) return false;
        r = FrameResult();
        // Relies on the selection's frame numbers being consecutive: in a bake of frames 10 to 19,
        // number 13 is index 3. The range check above keeps the index inside the list.
        r.index = number - frames.front().number;
        for (const json& f : entry.at("files")) {
            const std::string name = f.at("file").get<std::string>();
            const OutputRow* row = nullptr;
            // Names are not taken apart. The name of each chosen row is built for this frame and
            // compared, so a wrong frame number, another digit width or a format outside the plan
            // fails the whole entry.
            for (const OutputRow& candidate : kOutputs) {
                if (candidate.chosen(plan.formats) && frameOutputName(candidate.kind, number, plan.digits) == name)
                    row = &candidate;
            }
            if (!row) return false;
            OutputRecord o;
            o.kind = row->kind;
            o.bytes = f.at("bytes").get<std::uint64_t>();
            if (!digestOfHex(f.at("sha256"), o.digest)) return false;
            r.outputs.push_back(o);
        }
        if (entry.contains("points")) {
            if (!digestOfHex(entry["points"], r.points)) return false;
            r.hasPoints = true;
        }
        if (entry.contains("motion")) {
            const json& m = entry["motion"];
            r.motion = {m.at("step").get<double>(), m.at("change").get<double>(), m.at("height").get<double>()};
            r.hasMotion = true;
        }
        if (entry.contains("loopResidual")) {
            r.residual = entry["loopResidual"].get<double>();
            r.hasResidual = true;
        }
        return true;
    } catch (const json::exception&) {
        // at() and get() throw when a key is missing or has the wrong type, and a line that did
        // not parse arrives as a discarded value and ends here too. r may be half filled by then,
        // so callers must drop it.
        return false;
    }
}

// The header's part, identity and PNG scale; false when they do not read.
bool headerOf(const json& doc, PartOf part, PartRecord& record) {
    // The part written inside must match the part asked for, so a file renamed to another part's
    // name is not accepted as that part.
    if (!doc.is_object() || !doc.contains("part") || !doc["part"].is_string() ||
        doc["part"].get<std::string>() != part.text() || !doc.contains("bake") || !doc["bake"].is_object())
        return false;
    record.part = part;
    record.identity = doc["bake"];
    record.pngScale.reset();
    if (doc.contains("pngScale")) {
        if (!doc["pngScale"].is_number()) return false;
        // The scale was a float widened to double when it was written, so narrowing it gives back
        // the same float.
        record.pngScale = doc["pngScale"].get<float>();
    }
    return true;
}

// Each frame once: a later entry of a frame replaces an earlier one.
void addFrame(PartRecord& record, const FrameResult& r) {
    // A replaced frame keeps its place and a new one goes to the end, so the list is in order of
    // first arrival, not of index; partRecordText sorts its own copy.
    for (FrameResult& f : record.frames) {
        if (f.index == r.index) {
            f = r;
            return;
        }
    }
    record.frames.push_back(r);
}

bool parseFile(const std::string& path, json& doc) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // the next line tests.
    doc = json::parse(text.str(), nullptr, false);
    return !doc.is_discarded();
}

void listFiles(const json& entry, std::vector<std::string>& files) {
    // Unlike entryOf, this skips whatever does not fit and keeps the names it can find, since
    // there is no plan to check them against.
    if (!entry.is_object() || !entry.contains("files") || !entry["files"].is_array()) return;
    for (const json& f : entry["files"]) {
        if (f.is_object() && f.contains("file") && f["file"].is_string()) files.push_back(f["file"].get<std::string>());
    }
}

// "--wave-height 200 --key a --key b --scene "x y"": each option with its
// values, in the order given; a quoted value keeps its spaces.
std::vector<std::pair<std::string, std::string>> optionsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes a backslash takes the next character with it, so an escaped quote does not
        // end the quoted value. Both characters are kept, as the quotes are, so that a message
        // shows the text as it was given.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            word += c;
            word += text[++i];
        } else if (c == '"') {
            quoted = !quoted;
            word += c;
        } else if (c == ' ' && !quoted) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<std::pair<std::string, std::string>> options;
    for (const std::string& w : words) {
        // Only two dashes with something after them start an option, so -5 counts as a value.
        // Values are joined to the latest option with single spaces, and words ahead of the first
        // option are dropped.
        if (w.size() > 2 && w[0] == '-' && w[1] == '-') {
            options.push_back({w, ""});
        } else if (!options.empty()) {
            options.back().second += (options.back().second.empty() ? "" : " ") + w;
        }
    }
    return options;
}

std::string valuesOf(const std::vector<std::pair<std::string, std::string>>& options, const std::string& name) {
    std::string values;
    for (const auto& [option, value] : options) {
        if (option != name) continue;
        // Repeated options fold into one text: --key a --key b gives "a --key b", which reads as
        // typed once the caller puts the name in front.
        if (!values.empty()) values += " " + name + " ";
        values += value;
    }
    return values.empty() ? "none" : values;
}

std::string textOf(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Identity numbers are narrowed to float before printing, so 0.10000000149011612, the double
    // nearest to the float 0.1, is printed from that float.
    if (value.is_number_float()) return cli::formatShortest(value.get<float>());
    if (value.is_null()) return "none";
    return value.dump();
}

const json& at(const json& doc, std::initializer_list<const char*> path) {
    // A path that breaks off yields this shared null, so a missing key and an explicit null
    // compare equal. It is static because a reference to it is returned; any other result points
    // into doc and must not outlive it.
    static const json missing;
    const json* node = &doc;
    for (const char* key : path) {
        if (!node->is_object() || !node->contains(key)) return missing;
        node = &(*node)[key];
    }
    return *node;
}

std::string framesText(const json& frames) {
    if (at(frames, {"loop"}) == json(true)) return "--loop";
    const std::string first = textOf(at(frames, {"first"})), last = textOf(at(frames, {"last"}));
    // First 0 and last 99 read "--frames 0-99"; a single frame 7 reads "--frames 7".
    return "--frames " + (first == last ? first : first + "-" + last);
}

}  // namespace

std::string journalHeader(PartOf part, const json& identity, std::optional<float> pngScale) {
    json header;
    header["part"] = part.text();
    header["bake"] = identity;
    if (pngScale) header["pngScale"] = *pngScale;
    // dump() without an indent puts no line break in the text. The journal depends on that, as
    // readPartRecord parses its first line as the header and each later line as one frame from
    // frameEntry.
    return header.dump();
}

std::string frameEntry(const BakePlan& plan, const FrameResult& result) { return entryJson(plan, result).dump(); }

std::string partRecordText(const BakePlan& plan, const PartRecord& record) {
    json doc;
    doc["format"] = kRecordFormat;
    doc["formatVersion"] = 1;
    doc["part"] = record.part.text();
    doc["bake"] = record.identity;
    if (record.pngScale) doc["pngScale"] = *record.pngScale;
    if (plan.formats.caches()) doc["points"] = {{"file", pointsName(record.part)}, {"layout", kPointsLayout}};
    std::vector<FrameResult> frames = record.frames;
    // Frames are held in the order they arrived, so a sorted copy makes the text independent of
    // the order in which they were baked.
    std::sort(frames.begin(), frames.end(), [](const FrameResult& a, const FrameResult& b) { return a.index < b.index; });
    json entries = json::array();
    for (const FrameResult& r : frames) entries.push_back(entryJson(plan, r));
    doc["frames"] = entries;
    return doc.dump(1) + "\n";
}

RecordRead readPartRecord(const std::string& partsDir, PartOf part, const BakePlan& plan, PartRecord& record,
                          std::string& why) {
    record = PartRecord();
    record.part = part;
    const std::string recordPath = partsDir + "/" + recordName(part);
    const std::string journalPath = partsDir + "/" + journalName(part);
    std::error_code ignored;
    // The finished record wins when both files exist, and only this branch sets complete. If
    // exists() itself fails, it returns false and the file counts as absent.
    if (std::filesystem::exists(recordPath, ignored)) {
        json doc;
        if (!parseFile(recordPath, doc) || !doc.is_object() || doc.value("format", "") != kRecordFormat ||
            !headerOf(doc, part, record) || !doc.contains("frames") || !doc["frames"].is_array()) {
            why = "its record cannot be read";
            return RecordRead::Damaged;
        }
        for (const json& entry : doc["frames"]) {
            FrameResult r;
            // One bad entry condemns a finished record, while the journal below merely leaves such
            // a frame out, to count as not recorded.
            if (!entryOf(plan, entry, r)) {
                why = "its record lists a frame this bake does not have";
                return RecordRead::Damaged;
            }
            addFrame(record, r);
        }
        record.complete = true;
        return RecordRead::Read;
    }
    if (!std::filesystem::exists(journalPath, ignored)) return RecordRead::Absent;
    std::vector<std::string> lines;
    std::string error;
    if (!readJournal(journalPath, lines, error) || lines.empty()) {
        why = "its journal cannot be read";
        return RecordRead::Damaged;
    }
    if (!headerOf(json::parse(lines[0], nullptr, false), part, record)) {
        why = "its journal cannot be read";
        return RecordRead::Damaged;
    }
    // An entry that does not read (a crash can only cut the last line, which
    // the journal drops) is a frame not recorded.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        FrameResult r;
        if (entryOf(plan, json::parse(lines[i], nullptr, false), r)) addFrame(record, r);
    }
    return RecordRead::Read;
}

std::vector<PartOf> recordedParts(const std::string& partsDir) {
    // Keyed by count, then index: the parts come out grouped by M and ascending in K, and a part
    // with both a record and a journal appears once.
    std::set<std::pair<int, int>> found;
    std::error_code failed;
    // A folder that cannot be opened gives no parts, and an error on the way ends the loop with
    // those found so far.
    for (std::filesystem::directory_iterator it(partsDir, failed), end; !failed && it != end; it.increment(failed)) {
        std::string rest;
        std::optional<PartOf> part = partOfName(it->path().filename().string(), rest);
        if (part && (rest == ".json" || rest == ".journal")) found.insert({part->count, part->index});
    }
    std::vector<PartOf> parts;
    for (const auto& [count, index] : found) parts.push_back({index, count});
    return parts;
}

bool readRecordHeader(const std::string& path, json& identity, std::vector<std::string>& files) {
    json doc;
    // The ending decides how the file is read: .json as one document, anything else as a journal.
    // Names are appended to files, which is not cleared first, and the part inside is not compared
    // with the file name.
    if (path.size() > 5 && path.substr(path.size() - 5) == ".json") {
        if (!parseFile(path, doc) || !doc.is_object() || !doc.contains("bake")) return false;
        identity = doc["bake"];
        if (doc.contains("frames") && doc["frames"].is_array()) {
            for (const json& entry : doc["frames"]) listFiles(entry, files);
        }
        return true;
    }
    std::vector<std::string> lines;
    std::string error;
    if (!readJournal(path, lines, error) || lines.empty()) return false;
    doc = json::parse(lines[0], nullptr, false);
    if (!doc.is_object() || !doc.contains("bake")) return false;
    identity = doc["bake"];
    for (std::size_t i = 1; i < lines.size(); ++i) listFiles(json::parse(lines[i], nullptr, false), files);
    return true;
}

bool digestOfHex(const json& text, std::array<std::uint8_t, 32>& digest) {
    if (!text.is_string()) return false;
    const std::string hex = text.get<std::string>();
    if (hex.size() != 64) return false;
    // Only lower-case digits are accepted; an upper-case A gives -1 and fails the digest.
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // The first digit of a pair is the high half: "a7" gives 10 * 16 + 7 = 167. When a later
        // pair fails, the bytes before it have already been overwritten.
        digest[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::optional<std::string> identityDifference(const json& ours, const json& theirs, const std::string& where) {
    // From here the checks run in a fixed order and the first that differs supplies the whole
    // message, so each later one may take the earlier fields as equal.
    if (ours == theirs) return std::nullopt;
    auto differs = [&](std::initializer_list<const char*> path) { return at(ours, path) != at(theirs, path); };
    auto line = [&](const std::string& here, const std::string& there) {
        return here + " here, " + there + " in " + where;
    };
    if (differs({"program", "version"}))
        return "the program's version differs: pelagon " + textOf(at(ours, {"program", "version"})) + " here, " +
               textOf(at(theirs, {"program", "version"})) + " made " + where;
    // The ocean's options, one by one, in the order given.
    const auto mine = optionsOf(textOf(at(ours, {"oceanOptions"})));
    const auto other = optionsOf(textOf(at(theirs, {"oceanOptions"})));
    std::vector<std::string> names;
    // Names from both sides are gathered, ours first, so an option that only one side gives a
    // value is reported too, with "none" for the other. Options are compared by name, so their
    // order alone makes no difference here.
    for (const auto* list : {&mine, &other}) {
        for (const auto& option : *list) {
            if (std::find(names.begin(), names.end(), option.first) == names.end()) names.push_back(option.first);
        }
    }
    for (const std::string& name : names) {
        const std::string here = valuesOf(mine, name), there = valuesOf(other, name);
        if (here != there) return line(name + " " + here, name + " " + there);
    }
    // Reached when the options compared above agree, yet the recorded ocean or grid does not.
    if (differs({"ocean"}) || differs({"grid"}))
        return "the ocean differs from the one in " + where + " (" + textOf(at(ours, {"oceanOptions"})) + ")";
    if (differs({"frames", "loop"}) || differs({"frames", "first"}) || differs({"frames", "last"}))
        return line(framesText(at(ours, {"frames"})), framesText(at(theirs, {"frames"})));
    if (differs({"frames", "fps"}) || differs({"frames", "ticks"}))
        return line("--fps " + textOf(at(ours, {"frames", "fps"})), "--fps " + textOf(at(theirs, {"frames", "fps"})));
    if (differs({"formats"}))
        return line("--format " + textOf(at(ours, {"formats"})), "--format " + textOf(at(theirs, {"formats"})));
    if (differs({"uv"})) return line("--uv " + textOf(at(ours, {"uv"})), "--uv " + textOf(at(theirs, {"uv"})));
    const struct {
        const char* option;
        std::initializer_list<const char*> path;
    } mapOptions[] = {
        {"--exr-type", {"maps", "exr", "pixel"}},
        {"--exr-compression", {"maps", "exr", "compression"}},
        {"--png-scale", {"maps", "png", "displacement", "range"}},
        {"--foam-threshold", {"maps", "foam", "threshold"}},
        {"--foam-gain", {"maps", "foam", "gain"}},
    };
    for (const auto& m : mapOptions) {
        if (!differs(m.path)) continue;
        json here = at(ours, m.path), there = at(theirs, m.path);
        // A recorded range of 3 is shown as --png-scale 1.5, the value as an option. A range that
        // is not a number, or is missing, goes to textOf unchanged.
        if (std::string(m.option) == "--png-scale") {
            // The record holds the range, twice the scale.
            if (here.is_number()) here = here.get<double>() / 2.0;
            if (there.is_number()) there = there.get<double>() / 2.0;
        }
        return line(std::string(m.option) + " " + textOf(here), std::string(m.option) + " " + textOf(there));
    }
    // Catches a top-level key that has no check of its own above, and names it. A key that only
    // the other side has is not visited here and ends in the general message below.
    for (const auto& [key, value] : ours.items()) {
        if (at(theirs, {key.c_str()}) != value) return "the bake's " + key + " differs from " + where;
    }
    return "the bake differs from " + where;
}

}  // namespace pelagon::bake
