/*
 * Turns frame results into the JSON of journal lines and part records, finds which parts have left
 * either, and names the first difference between two identities. Journal lines and the complete
 * record take each frame from the same entryJson(), so both describe a frame alike; they differ in
 * where the seal goes. The comparison reads both identities through at() and textOf(), which stand
 * in for absent values, so an identity that lacks a key still yields a line of text.
 */
#include "tools/bake/records/BakeRecord.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <set>

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/Sha256.h"
#include "tools/bake/records/RecordSeal.h"
#include "tools/formats/FloatText.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kPointsLayout =
    "slot k holds the part's k-th frame: x, y, z float32 little-endian of every vertex, as a PC2 sample";

constexpr const char* kInPlaceLayout =
    "frame k of the bake at its offset of the point caches in the parts folder, written in place; "
    "the digest of a frame is that of its points as a PC2 sample";

std::string digestHex(const std::array<std::uint8_t, 32>& digest) { return io::toHex(digest.data(), digest.size()); }

json entryJson(const BakePlan& plan, const FrameResult& r) {
    // index is a position in the selection, number the frame's own: in a selection that starts at
    // frame 10, index 0 gives 10. The index must lie within the selection.
    const int number = plan.selection.frames[std::size_t(r.index)].number;
    json entry;
    entry["frame"] = number;
    json files = json::array();
    for (const OutputRecord& o : r.outputs) {
        json file = {{"file", frameOutputName(o.kind, number, plan.digits)},
                     {"bytes", o.bytes},
                     {"sha256", digestHex(o.digest)}};
        if (o.modified) file["modified"] = *o.modified;
        files.push_back(file);
    }
    entry["files"] = files;
    if (r.hasPoints) entry["points"] = digestHex(r.points);
    if (r.hasMotion)
        entry["motion"] = {{"step", r.motion.step}, {"change", r.motion.change}, {"height", r.motion.height}};
    if (r.hasResidual) entry["loopResidual"] = r.residual;
    return entry;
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
        // end the value.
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
        // Two dashes and at least one more character start an option. -3 has one dash and stays a
        // value, and so does a word that starts with a quote. Words before the first option are
        // dropped.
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
        // Repeats of an option are joined with its name between them: --key a --key b gives "a
        // --key b", and the name the caller puts in front restores the whole.
        if (!values.empty()) values += " " + name + " ";
        values += value;
    }
    return values.empty() ? "none" : values;
}

std::string textOf(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A float as the option gave it; beyond a float's range (a damaged
    // record), as it stands.
    if (value.is_number_float() && std::fabs(value.get<double>()) <= FLT_MAX)
        return formats::formatShortest(value.get<float>());
    if (value.is_null()) return "none";
    return value.dump();
}

const json& at(const json& doc, std::initializer_list<const char*> path) {
    // A null that outlives the call, so a reference to it can be returned. Two absent keys
    // therefore compare equal, and an absent one reads as "none" in textOf().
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
    return "--frames " + (first == last ? first : first + "-" + last);
}

}  // namespace

std::string journalHeader(PartOf part, const json& identity, std::optional<float> pngScale) {
    json header;
    header["part"] = part.text();
    header["bake"] = identity;
    if (pngScale) header["pngScale"] = *pngScale;
    // dump() without an indent writes one line and escapes line breaks inside strings, so an entry
    // cannot spread over two journal lines.
    return sealed(std::move(header)).dump();
}

std::string frameEntry(const BakePlan& plan, const FrameResult& result) {
    return sealed(entryJson(plan, result)).dump();
}

std::string partRecordText(const BakePlan& plan, const PartRecord& record) {
    json doc;
    doc["format"] = kRecordFormat;
    doc["formatVersion"] = kRecordFormatVersion;
    doc["part"] = record.part.text();
    doc["bake"] = record.identity;
    if (record.pngScale) doc["pngScale"] = *record.pngScale;
    if (plan.formats.caches())
        doc["points"] = record.inPlace ? json{{"file", inPlaceName(plan)}, {"layout", kInPlaceLayout}}
                                       : json{{"file", pointsName(record.part)}, {"layout", kPointsLayout}};
    std::vector<FrameResult> frames = record.frames;
    // Sorting a copy by index gives the frames in order whatever order the record holds them in.
    std::sort(frames.begin(), frames.end(), [](const FrameResult& a, const FrameResult& b) { return a.index < b.index; });
    json entries = json::array();
    // Entries go in unsealed, as the one seal over the whole document covers them; it is taken
    // last, once every key is set.
    for (const FrameResult& r : frames) entries.push_back(entryJson(plan, r));
    doc["frames"] = entries;
    return sealed(std::move(doc)).dump(1) + "\n";
}

std::string inPlaceName(const BakePlan& plan) {
    // The order of kOutputs decides when several point caches are chosen. With none the name is
    // empty; partRecordText() asks only when formats.caches() holds.
    for (const OutputRow& row : kOutputs) {
        if (row.writer == OutputWriter::PointCache && row.chosen(plan.formats)) return row.name;
    }
    return "";
}

std::vector<PartOf> recordedParts(const std::string& partsDir) {
    std::vector<PartOf> parts;
    std::string ignored;
    listRecordedParts(partsDir, parts, ignored);
    return parts;
}

bool listRecordedParts(const std::string& partsDir, std::vector<PartOf>& parts, std::string& error) {
    // The count goes first in the pair, so parts come out by split and then by index: 1/2 before
    // 1/4 before 2/4. A part with both a record and a journal is listed once.
    std::set<std::pair<int, int>> found;
    std::error_code failed;
    std::filesystem::directory_iterator it(io::FsPath(partsDir), failed), end;
    for (; !failed && it != end; it.increment(failed)) {
        std::string rest;
        std::optional<PartOf> part = partOfName(it->path().filename().string(), rest);
        if (part && (rest == ".json" || rest == ".journal")) found.insert({part->count, part->index});
    }
    // Filled even when the listing failed, with the parts found up to then; recordedParts()
    // returns those and drops the error.
    parts.clear();
    for (const auto& [count, index] : found) parts.push_back({index, count});
    // A folder that does not exist counts as one without records, which is no error.
    if (failed && failed != std::errc::no_such_file_or_directory) {
        error = "cannot list " + io::quote(partsDir) + ": " + failed.message();
        return false;
    }
    return true;
}

std::optional<std::string> identityDifference(const json& ours, const json& theirs, const std::string& where) {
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
    // Names from both sides, ours first and each once, so an option given on one side only is
    // compared too, against "none".
    std::vector<std::string> names;
    for (const auto* list : {&mine, &other}) {
        for (const auto& option : *list) {
            if (std::find(names.begin(), names.end(), option.first) == names.end()) names.push_back(option.first);
        }
    }
    for (const std::string& name : names) {
        const std::string here = valuesOf(mine, name), there = valuesOf(other, name);
        if (here != there) return line(name + " " + here, name + " " + there);
    }
    // Reached when every option reads the same on both sides yet the ocean or the grid does not,
    // so there is no single option to name.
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
        // Copies, because the range is halved for the message: a recorded range of 3 reads as
        // --png-scale 1.5. A side without PNG maps gives null, which is not halved and reads as
        // "none".
        json here = at(ours, m.path), there = at(theirs, m.path);
        if (std::string(m.option) == "--png-scale") {
            // The record holds the range, twice the scale.
            if (here.is_number()) here = here.get<double>() / 2.0;
            if (there.is_number()) there = there.get<double>() / 2.0;
        }
        return line(std::string(m.option) + " " + textOf(here), std::string(m.option) + " " + textOf(there));
    }
    // Catches what has no check of its own, such as the size of the maps, and names only the
    // top-level key.
    for (const auto& [key, value] : ours.items()) {
        if (at(theirs, {key.c_str()}) != value) return "the bake's " + key + " differs from " + where;
    }
    // Left, for example, for a key that only the other identity has, since the loop above walks
    // ours.
    return "the bake differs from " + where;
}

}  // namespace pelagon::bake
