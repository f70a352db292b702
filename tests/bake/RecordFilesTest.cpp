// The reader of the bake's own files (RecordFiles.h) against damaged ones: a
// table of part records each changed in one way (wrong types, numbers out of
// range or not whole, a file or a frame listed twice, digests, a PNG scale
// that its own options contradict), changed journal lines, changed bake.json,
// and things that are not files in place of each (a FIFO, a folder, a device,
// a file larger than the bound), refused at once without blocking.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/bake/BakeRun.h"
#include "tools/bake/BakeRecord.h"
#include "tools/bake/BakeSidecar.h"
#include "tools/bake/RecordFiles.h"
#include "tools/bake/RecordSeal.h"

namespace pelagon::bake {
namespace {

using json = nlohmann::ordered_json;

constexpr PartOf kPart{2, 3};

BakeSummary summary() {
    BakeSummary s;
    s.version = "1.0.0";
    s.oceanOptions = "--seed 5 --grid-subs 3";
    s.gridCells = 8;
    for (int f = 3; f <= 8; ++f) s.selection.frames.push_back({f, f * 160});
    s.formats.exr = s.formats.png = s.formats.pc2 = true;
    s.displacementScale = 40.0f;
    return s;
}

BakePlan planOf(const BakeSummary& s, const std::string& dir) {
    BakePlan plan;
    plan.selection = s.selection;
    plan.formats = s.formats;
    plan.outDir = dir;
    plan.digits = 4;
    return plan;
}

// Part 2/3's record: frames 5 and 6, two maps each, with points and motion.
PartRecord goodRecord(const BakeSummary& s) {
    PartRecord record;
    record.part = kPart;
    record.identity = sidecarIdentity(s);
    record.pngScale = s.displacementScale;
    for (int index : {2, 3}) {
        FrameResult r;
        r.index = index;
        r.outputs.push_back({FrameOutput::ExrNormal, 1234, {}});
        r.outputs.push_back({FrameOutput::PngFoam, 99, {}});
        r.outputs[0].digest[0] = 0xab;
        r.hasPoints = true;
        r.hasMotion = true;
        r.motion = {0.25, 1.5, 30.0};
        record.frames.push_back(r);
    }
    return record;
}

class RecordFiles : public testing::ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        plan = planOf(s, folder("b"));
        parts = folder("b") + "/" + kPartsFolder;
        std::filesystem::create_directories(parts);
    }
    std::string recordPath() const { return parts + "/" + recordName(kPart); }
    std::string journalPath() const { return parts + "/" + journalName(kPart); }
    void write(const std::string& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    FileRead read(PartRecord& record, std::string& why) const { return readPartRecord(parts, kPart, plan, record, why); }

    const BakeSummary s = summary();
    BakePlan plan;
    std::string parts;
};

// Each row changes the written record in one way, seals it again unless it is
// about the digest, and must read as damaged with a reason naming the file and
// the place.
TEST_F(RecordFiles, ADamagedRecordIsNamedByItsPlace) {
    struct Row {
        const char* named;
        std::function<void(json&)> change;
        bool reseal = true;
    };
    const json bigger = json::parse("18446744073709551617");
    const Row rows[] = {
        {"format is not \"pelagon-bake-part\"", [](json& d) { d["format"] = json::array(); }},
        {"formatVersion is not an integer from 2 to 2", [](json& d) { d["formatVersion"] = 1; }},
        {"part is not \"2/3\"", [](json& d) { d["part"] = "1/3"; }},
        {"bake is not an object", [](json& d) { d["bake"] = "x"; }},
        {"frames is not an array", [](json& d) { d["frames"] = json::object(); }},
        {"frames[0].frame is not an integer from 3 to 8", [](json& d) { d["frames"][0]["frame"] = 1e300; }},
        {"frames[0].frame is not an integer", [](json& d) { d["frames"][0]["frame"] = 4.9; }},
        {"frames[0].frame is not an integer", [](json& d) { d["frames"][0]["frame"] = -1; }},
        {"frames[0].frame is not an integer", [](json& d) { d["frames"][0]["frame"] = 9; }},
        {"frames[1].frame is listed a second time", [](json& d) { d["frames"][1] = d["frames"][0]; }},
        {"frames[0].files[1].bytes is not a count", [](json& d) { d["frames"][0]["files"][1]["bytes"] = -1.5; }},
        {"frames[0].files[1].bytes is not a count", [&](json& d) { d["frames"][0]["files"][1]["bytes"] = bigger; }},
        {"frames[0].files[1].bytes is not a count", [](json& d) { d["frames"][0]["files"][1]["bytes"] = "99"; }},
        {"frames[0].files[1].file lists \"normal.0005.exr\" a second time",
         [](json& d) { d["frames"][0]["files"][1] = d["frames"][0]["files"][0]; }},
        {"frames[0].files[0].file \"ocean.0005.obj\" is no file of frame 5",
         [](json& d) { d["frames"][0]["files"][0]["file"] = "ocean.0005.obj"; }},
        {"frames[0].files[0].file \"normal.0006.exr\" is no file of frame 5",
         [](json& d) { d["frames"][0]["files"][0]["file"] = "normal.0006.exr"; }},
        {"frames[0].files[0].sha256 is not a SHA-256",
         [](json& d) { d["frames"][0]["files"][0]["sha256"] = std::string(64, 'A'); }},
        {"frames[0].files[0].sha256 is not a SHA-256",
         [](json& d) { d["frames"][0]["files"][0]["sha256"] = std::string(63, '0'); }},
        {"frames[1].points is not a SHA-256", [](json& d) { d["frames"][1]["points"] = 7; }},
        {"frames[1].motion.change is not a finite number of at least 0",
         [](json& d) { d["frames"][1]["motion"]["change"] = nullptr; }},
        {"frames[1].motion.height is not a finite number of at least 0",
         [](json& d) { d["frames"][1]["motion"]["height"] = -1; }},
        {"frames[1].motion.step is missing", [](json& d) { d["frames"][1]["motion"].erase("step"); }},
        {"points.file is not \"part-2-of-3.points\"", [](json& d) { d["points"]["file"] = "../x"; }},
        // The scale the record's own options give is 40: another is damage,
        // never a difference of the command line's.
        {"pngScale differs from the scale of bake.maps.png.displacement", [](json& d) { d["pngScale"] = 41.0; }},
        {"pngScale is not a positive number", [](json& d) { d["pngScale"] = -1; }},
        {"pngScale is missing, but the bake has PNG maps", [](json& d) { d.erase("pngScale"); }},
        {"bake.maps.png.displacement does not hold the encoding of one PNG scale",
         [](json& d) { d["bake"]["maps"]["png"]["displacement"]["range"] = 81.0; }},
        {"bake.maps.png.displacement.offset is not a finite number",
         [](json& d) { d["bake"]["maps"]["png"]["displacement"]["offset"] = "x"; }},
        // One changed bit of a motion figure, the digest as it was.
        {"recordSha256 does not match the record", [](json& d) { d["frames"][1]["motion"]["change"] = 1.5000000000000002; },
         false},
        {"recordSha256 is missing", [](json& d) { d.erase(kSealKey); }, false},
    };
    const json good = json::parse(partRecordText(plan, goodRecord(s)));
    PartRecord record;
    std::string why;
    write(recordPath(), good.dump(1));
    ASSERT_EQ(read(record, why), FileRead::Read) << why;
    for (const Row& row : rows) {
        json changed = good;
        row.change(changed);
        write(recordPath(), (row.reseal ? sealed(changed) : changed).dump(1));
        EXPECT_EQ(read(record, why), FileRead::Damaged) << row.named;
        EXPECT_EQ(why.rfind(io::quote(recordPath()) + ": ", 0), 0u) << why;
        EXPECT_NE(why.find(row.named), std::string::npos) << why;
    }
    // Not JSON, or nested beyond any record: damaged before anything is read.
    for (const auto& [text, named] : {std::pair<std::string, std::string>{"{\"format\": ", "byte 12 is not valid JSON"},
                                      {std::string(100000, '['), "byte 65 opens a level deeper than 64"}}) {
        write(recordPath(), text);
        EXPECT_EQ(read(record, why), FileRead::Damaged);
        EXPECT_NE(why.find(named), std::string::npos) << why;
    }
}

// A journal's header must read as a record's; a frame line that does not read
// (changed, its digest not matching, or of the wrong types) is a frame not
// recorded, and a last line cut short is none.
TEST_F(RecordFiles, AJournalDropsTheLinesThatDoNotRead) {
    const PartRecord good = goodRecord(s);
    const std::string header = journalHeader(kPart, good.identity, good.pngScale);
    const std::string five = frameEntry(plan, good.frames[0]), six = frameEntry(plan, good.frames[1]);
    json wrongType = json::parse(six);
    wrongType["files"][0]["bytes"] = 4.5;
    std::string flipped = six;
    flipped[flipped.find("1.5")] = '2';
    PartRecord record;
    std::string why;
    const struct {
        std::string text;
        std::size_t frames;
    } kept[] = {
        {header + "\n" + five + "\n" + six + "\n", 2},
        {header + "\n" + five + "\n" + six.substr(0, 30), 1},
        {header + "\n" + five + "\n" + flipped + "\n", 1},
        {header + "\n" + five + "\n" + sealed(wrongType).dump() + "\n", 1},
        {header + "\n" + five + "\n" + five + "\n", 1},
    };
    for (const auto& k : kept) {
        write(journalPath(), k.text);
        ASSERT_EQ(read(record, why), FileRead::Read) << why;
        EXPECT_FALSE(record.complete);
        EXPECT_EQ(record.frames.size(), k.frames) << k.text;
    }
    json badHeader = json::parse(header);
    badHeader["pngScale"] = 20.0;
    for (const std::string& text : {std::string(), header, sealed(badHeader).dump() + "\n" + five + "\n",
                                    header.substr(0, 40) + "x" + header.substr(41) + "\n"}) {
        write(journalPath(), text);
        EXPECT_EQ(read(record, why), FileRead::Damaged) << text;
        EXPECT_EQ(why.rfind(io::quote(journalPath()) + ": line 1: ", 0), 0u) << why;
    }
}

// bake.json has no digest of its own: every field is checked for its type.
TEST_F(RecordFiles, ADamagedSidecarIsNamedByItsPlace) {
    BakeSummary gathered = s;
    gathered.outputs.push_back({"normal.0005.exr", "exr", "normal", 5, 1234, std::string(64, 'a')});
    gathered.outputs.push_back({"ocean.pc2", "pc2", "pointCache", std::nullopt, 10, std::string(64, 'b')});
    const json good = json::parse(sidecarText(gathered));
    const std::string path = folder("b") + "/bake.json";
    GatheredBake sidecar;
    std::string why;
    write(path, good.dump(2));
    ASSERT_EQ(readSidecar(path, plan, sidecar, why), FileRead::Read) << why;
    EXPECT_EQ(sidecar.pngScale, 40.0f);
    ASSERT_EQ(sidecar.outputs.size(), 2u);
    EXPECT_EQ(sidecar.outputs[1].bytes, 10u);
    const struct {
        const char* named;
        std::function<void(json&)> change;
    } rows[] = {
        {"format is not \"pelagon-bake\"", [](json& d) { d["format"] = 1; }},
        {"outputs[0].bytes is not a count", [](json& d) { d["outputs"][0]["bytes"] = -1.5; }},
        {"outputs[0].frame is not an integer", [](json& d) { d["outputs"][0]["frame"] = 4.9; }},
        {"outputs[1].sha256 is not a SHA-256", [](json& d) { d["outputs"][1]["sha256"] = true; }},
        {"outputs[1].file lists \"normal.0005.exr\" a second time",
         [](json& d) { d["outputs"][1]["file"] = "normal.0005.exr"; }},
        {"outputs[0].file \"../notes.txt\" is no file a bake writes",
         [](json& d) { d["outputs"][0]["file"] = "../notes.txt"; }},
        {"maps.png.displacement.offset is not the offset of a PNG scale",
         [](json& d) { d["maps"]["png"]["displacement"]["offset"] = 1; }},
        {"motion.largestStep is not a finite number", [](json& d) { d["motion"]["largestStep"] = "x"; }},
        {"oceanOptions is not a string", [](json& d) { d["oceanOptions"] = json::array(); }},
    };
    for (const auto& row : rows) {
        json changed = good;
        row.change(changed);
        write(path, changed.dump(2));
        EXPECT_EQ(readSidecar(path, plan, sidecar, why), FileRead::Damaged) << row.named;
        EXPECT_EQ(why.rfind(io::quote(path) + ": ", 0), 0u) << why;
        EXPECT_NE(why.find(row.named), std::string::npos) << why;
    }
}

// In place of a record, a journal or bake.json: what is not a regular file is
// refused at once, its kind named (a FIFO without a writer is not waited on,
// a device is not read), and so is a file larger than the bound.
TEST_F(RecordFiles, WhatIsNotAFileOfTheBakesIsRefusedAtOnce) {
    const std::string sidecarPath = folder("b") + "/bake.json";
    const auto readAny = [&](const std::string& path, std::string& why) {
        if (path == sidecarPath) {
            GatheredBake sidecar;
            return readSidecar(path, plan, sidecar, why);
        }
        PartRecord record;
        return read(record, why);
    };
    struct Kind {
        const char* named;
        std::function<void(const std::string&)> make;
    };
    const Kind kinds[] = {
        {"is a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"is a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"is a character device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"is larger than the bake writes it", [&](const std::string& p) {
             std::ofstream(p).close();
             std::filesystem::resize_file(p, recordBound(plan.selection.frames.size()) + 1);
         }},
    };
    for (const std::string& path : {recordPath(), journalPath(), sidecarPath}) {
        for (const Kind& kind : kinds) {
            std::filesystem::remove_all(path);
            kind.make(path);
            std::string why;
            EXPECT_EQ(readAny(path, why), FileRead::Refused) << path << " " << kind.named;
            EXPECT_EQ(why.rfind(io::quote(path) + " " + kind.named, 0), 0u) << why;
            std::filesystem::remove_all(path);
        }
    }
    EXPECT_EQ(recordBound(6), (std::uint64_t(64) << 20) + 6 * 4096);
}

// One changed bit of a frame's motion in a part's record: the gather names
// the part and writes no bake.json, nor decides the still-surface warning on
// it.
TEST_F(RecordFiles, AChangedMotionFigureIsDamageNotAStillSurface) {
    const std::string out = folder("bake");
    const std::vector<std::string> bake = {"--grid-subs", "2", "--frames", "1-2", "--format", "obj",
                                           "--jobs", "1", "--out", out};
    auto with = [&](const char* a, const char* b) {
        std::vector<std::string> args = bake;
        args.push_back(a);
        if (b) args.push_back(b);
        return args;
    };
    for (const char* part : {"1/2", "2/2"}) ASSERT_EQ(testing::runBake(with("--part", part)).code, 0);
    const std::string path = out + "/parts/part-1-of-2.json";
    std::string text = testing::readFile(path);
    // The lowest bit of the height's first digit: 24.29... becomes 34.29...
    // (before records carried their digest, bake.json took it, exit 0).
    const std::size_t at = text.find("\"height\": ");
    ASSERT_NE(at, std::string::npos);
    text[at + 10] ^= 1;
    write(path, text);
    const testing::CommandRun run = testing::runBake(with("--gather", nullptr));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "pelagon bake: part 1/2 (frame 1) is missing or damaged\n");
    EXPECT_FALSE(std::filesystem::exists(out + "/bake.json"));
}

}  // namespace
}  // namespace pelagon::bake
