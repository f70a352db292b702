// The bake's own files as they may be found: any bytes as a part's record, as
// its journal, as the header of another split's record or journal, and as
// bake.json, through the readers of tools/bake/records/RecordFiles.h, against the plan
// of the small bake the seeds come from (frames 1-6, obj, pc2, exr and png,
// part 1/2; records of version 2 and of version 3, whose files carry their
// modification times and whose vertices are in the point cache in place).
// Promises checked:
//   - a file that does not read is damaged, with one line that names the file;
//   - a record or journal that reads holds frames of the plan, each once, each
//     file a name the plan writes for its frame, each kind once, finite
//     non-negative motion, and a PNG scale that its own options give;
//   - what reads, written again by the bake's own writers, reads back the same;
//   - a sidecar that reads lists each file once, every one a name a bake writes.
// Since nearly every change fails a record's own digest, each input is also
// read with its digests made again (each JSON object of at most 64 levels
// sealed anew: the whole text, and each line of it), so that the checks of the
// fields themselves are reached.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "host/SceneDocument.h"
#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/records/RecordFiles.h"
#include "tools/bake/records/RecordSeal.h"

using namespace pelagon;
using namespace pelagon::bake;
using namespace pelagon::fuzz;

namespace {

const std::string kRecordPath = "d/parts/part-1-of-2.json";
const std::string kJournalPath = "d/parts/part-1-of-2.journal";
const std::string kSidecarPath = "d/bake.json";
constexpr PartOf kPart{1, 2};

const BakePlan& plan() {
    static const BakePlan p = [] {
        BakePlan made;
        selectRange(1, 6, 30.0, made.selection);
        made.formats.obj = made.formats.pc2 = made.formats.exr = made.formats.png = true;
        made.outDir = "d";
        made.digits = 4;
        return made;
    }();
    return p;
}

void requireNamed(FileRead read, const std::string& why, const std::string& path) {
    require(read == FileRead::Read || read == FileRead::Damaged, "outcome of a parse", why);
    if (read == FileRead::Read) return;
    require(isOneLine(why), "one-line reason", why);
    require(why.rfind("\"" + path + "\": ", 0) == 0, "reason names the file", why);
}

bool sameFrame(const FrameResult& a, const FrameResult& b) {
    if (a.index != b.index || a.hasPoints != b.hasPoints || a.hasMotion != b.hasMotion ||
        a.hasResidual != b.hasResidual || a.outputs.size() != b.outputs.size())
        return false;
    if (a.hasPoints && a.points != b.points) return false;
    if (a.hasMotion && (a.motion.step != b.motion.step || a.motion.change != b.motion.change ||
                        a.motion.height != b.motion.height))
        return false;
    if (a.hasResidual && a.residual != b.residual) return false;
    for (std::size_t i = 0; i < a.outputs.size(); ++i) {
        const OutputRecord &x = a.outputs[i], &y = b.outputs[i];
        if (x.kind != y.kind || x.bytes != y.bytes || x.digest != y.digest || x.modified != y.modified) return false;
    }
    return true;
}

void requireSameRecord(PartRecord a, PartRecord b) {
    const auto byIndex = [](const FrameResult& x, const FrameResult& y) { return x.index < y.index; };
    std::sort(a.frames.begin(), a.frames.end(), byIndex);
    std::sort(b.frames.begin(), b.frames.end(), byIndex);
    require(a.identity == b.identity && a.pngScale == b.pngScale, "header read back the same");
    require(a.inPlace == b.inPlace, "where the vertices are read back the same");
    require(a.frames.size() == b.frames.size(), "frames read back the same");
    for (std::size_t i = 0; i < a.frames.size(); ++i) require(sameFrame(a.frames[i], b.frames[i]), "frame read back");
}

void requireSound(const PartRecord& record) {
    std::set<int> frames;
    for (const FrameResult& f : record.frames) {
        require(f.index >= 0 && std::size_t(f.index) < plan().selection.frames.size(), "frame of the plan");
        require(frames.insert(f.index).second, "each frame once");
        std::uint32_t kinds = 0;
        for (const OutputRecord& o : f.outputs) {
            const std::uint32_t bit = 1u << static_cast<int>(o.kind);
            require(!(kinds & bit) && outputRow(o.kind).chosen(plan().formats), "each chosen kind once");
            kinds |= bit;
        }
        if (f.hasMotion)
            require(f.motion.step >= 0 && f.motion.change >= 0 && f.motion.height >= 0 &&
                        f.motion.height <= 1e308 && f.motion.step <= 1e308 && f.motion.change <= 1e308,
                    "finite motion");
    }
    if (record.pngScale) require(*record.pngScale > 0.0f && std::isfinite(*record.pngScale), "positive PNG scale");
}

void record(const std::string& text) {
    PartRecord read;
    std::string why;
    const FileRead got = parsePartRecord(text, kRecordPath, kPart, plan(), read, why);
    requireNamed(got, why, kRecordPath);
    if (got != FileRead::Read) return;
    requireSound(read);
    require(read.complete, "a record is complete");
    PartRecord again;
    const FileRead back = parsePartRecord(partRecordText(plan(), read), kRecordPath, kPart, plan(), again, why);
    require(back == FileRead::Read, "record written again reads", why);
    requireSameRecord(read, again);
}

void journal(const std::string& text) {
    PartRecord read;
    std::string why;
    const FileRead got = parseJournal(text, kJournalPath, kPart, plan(), read, why);
    requireNamed(got, why, kJournalPath);
    if (got != FileRead::Read) return;
    requireSound(read);
    std::string written = journalHeader(kPart, read.identity, read.pngScale) + "\n";
    for (const FrameResult& f : read.frames) written += frameEntry(plan(), f) + "\n";
    PartRecord again;
    require(parseJournal(written, kJournalPath, kPart, plan(), again, why) == FileRead::Read,
            "journal written again reads", why);
    requireSameRecord(read, again);
}

void header(const std::string& text, const std::string& path) {
    nlohmann::ordered_json identity;
    std::vector<std::string> files;
    std::string why;
    requireNamed(parseRecordHeader(text, path, identity, files, why), why, path);
}

void sidecar(const std::string& text) {
    GatheredBake read;
    std::string why;
    const FileRead got = parseSidecar(text, kSidecarPath, read, why);
    requireNamed(got, why, kSidecarPath);
    if (got != FileRead::Read) return;
    std::set<std::string> names;
    for (const SidecarListing& o : read.outputs) {
        require(names.insert(o.file).second, "each output once");
        require(isOutputName(o.file) && o.file != kSidecarName, "an output a bake writes");
    }
    if (read.pngScale) require(*read.pngScale > 0.0f, "positive PNG scale");
    // Written out again as a resume does, it reads the same.
    GatheredBake again;
    require(parseSidecar(read.document.dump(2) + "\n", kSidecarPath, again, why) == FileRead::Read,
            "sidecar written again reads", why);
    require(again.identity == read.identity && again.outputs.size() == read.outputs.size(), "sidecar read back");
}

// The text as one object sealed anew; nothing when it is not one.
std::optional<std::string> resealed(const std::string& text, int indent) {
    if (host::OffsetBeyondDepth(text, 64) < text.size()) return std::nullopt;
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    return sealed(doc).dump(indent);
}

// Each whole line sealed anew where it is an object; a cut last line kept.
std::string resealedLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        out += resealed(line, -1).value_or(line) + "\n";
    }
    return out + text.substr(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    record(text);
    journal(text);
    header(text, kRecordPath);
    header(text, kJournalPath);
    sidecar(text);
    if (std::optional<std::string> whole = resealed(text, 1)) {
        record(*whole);
        header(*whole, kRecordPath);
    }
    const std::string lines = resealedLines(text);
    journal(lines);
    header(lines, kJournalPath);
    return 0;
}
