// What parts record and compare: the identity of a bake and the option a
// difference names, frame entries read back, journals cut short by a crash,
// the names the folder rule lets a writer remove, the motion and its warning,
// the summary line, and the reader of the bake's files against damaged ones.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "io/AtomicFile.h"
#include "tests/bake/BakeRun.h"
#include "tools/bake/job/MotionSearch.h"
#include "tools/bake/records/BakeJournal.h"
#include "tools/bake/job/BakeMotion.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/records/BakeRecord.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/bake/records/BakeSidecar.h"
#include "tools/bake/records/RecordSeal.h"
#include "tools/bake/records/RecordFiles.h"
#include "tools/bake/folder/Temporaries.h"

namespace pelagon::bake {
namespace {

using json = nlohmann::ordered_json;

BakeSummary summaryOf(int first, int last) {
    BakeSummary s;
    s.version = "1.0.0";
    s.oceanOptions = "--wave-height 200 --seed 5 --grid-subs 3 --scene \"a b.json\"";
    s.gridCells = 8;
    for (int f = first; f <= last; ++f) s.selection.frames.push_back({f, f * 160});
    s.fps = 30.0;
    s.formats.exr = s.formats.png = s.formats.pc2 = true;
    s.displacementScale = 40.0f;
    return s;
}

// Each row changes one thing of the bake and must name its option.
TEST(BakeRecordTest, ADifferenceNamesItsOption) {
    const BakeSummary base = summaryOf(0, 11);
    struct Row {
        const char* named;
        void (*change)(BakeSummary&);
    };
    const Row rows[] = {
        {"--seed 6 here, --seed 5 in", [](BakeSummary& s) { s.oceanOptions = "--wave-height 200 --seed 6 --grid-subs 3 --scene \"a b.json\""; }},
        {"--key wave-height@0=1 here, --key none", [](BakeSummary& s) { s.oceanOptions += " --key wave-height@0=1"; }},
        {"--scene \"c.json\" here", [](BakeSummary& s) { s.oceanOptions = "--wave-height 200 --seed 5 --grid-subs 3 --scene \"c.json\""; }},
        {"--frames 0-12 here, --frames 0-11 in", [](BakeSummary& s) { s.selection.frames.push_back({12, 1920}); }},
        {"--loop here, --frames 0-11 in", [](BakeSummary& s) { s.selection.loop = true; }},
        {"--fps 24 here, --fps 30 in", [](BakeSummary& s) { s.fps = 24.0; }},
        {"--format pc2,exr here, --format pc2,exr,png in", [](BakeSummary& s) { s.formats.png = false; }},
        {"--uv object here, --uv maps in", [](BakeSummary& s) { s.uv = UvMode::Object; }},
        {"--exr-type half here, --exr-type float in", [](BakeSummary& s) { s.exrPixel = formats::ExrPixel::Half; }},
        {"--png-scale 41 here, --png-scale 40 in", [](BakeSummary& s) { s.displacementScale = 41.0f; }},
        {"--foam-threshold 0.5 here, --foam-threshold 0.4 in", [](BakeSummary& s) { s.foam.threshold = 0.5f; }},
        {"--foam-gain 3 here, --foam-gain 2 in", [](BakeSummary& s) { s.foam.gain = 3.0f; }},
        {"the program's version differs: pelagon 1.0.1 here, 1.0.0 made", [](BakeSummary& s) { s.version = "1.0.1"; }},
    };
    const json theirs = sidecarIdentity(base);
    EXPECT_EQ(identityDifference(sidecarIdentity(base), theirs, "R"), std::nullopt);
    for (const Row& row : rows) {
        BakeSummary changed = base;
        row.change(changed);
        std::optional<std::string> line = identityDifference(sidecarIdentity(changed), theirs, "R");
        ASSERT_TRUE(line) << row.named;
        EXPECT_NE(line->find(row.named), std::string::npos) << *line;
    }
    // A record read back from its text compares equal to the bake it came from.
    const json reread = json::parse(sidecarText(base));
    EXPECT_EQ(identityDifference(sidecarIdentity(base), identityOf(reread), "R"), std::nullopt);
}

class BakeRecordFiles : public testing::ScratchTest {};

BakePlan planOf(const BakeSummary& s, const std::string& dir) {
    BakePlan plan;
    plan.selection = s.selection;
    plan.formats = s.formats;
    plan.outDir = dir;
    plan.digits = 4;
    return plan;
}

// A frame's entry reads back as it was written, and a journal's last line cut
// short by a crash is no entry; a record that does not read is damaged.
TEST_F(BakeRecordFiles, EntriesReadBackAndACutLineIsNoEntry) {
    const BakeSummary s = summaryOf(3, 8);
    const BakePlan plan = planOf(s, folder("bake"));
    const std::string parts = folder("bake") + "/" + kPartsFolder;
    std::filesystem::create_directories(parts);
    FrameResult r;
    r.index = 2;  // frame 5
    r.outputs.push_back({FrameOutput::ExrNormal, 1234, {}, -42});
    r.outputs[0].digest[0] = 0xab;
    r.hasPoints = true;
    r.points[31] = 7;
    r.hasMotion = true;
    r.motion = {0.25, 1.5, 30.0};
    const PartOf part{2, 3};
    const std::string header = journalHeader(part, sidecarIdentity(s), 40.0f);
    std::string error;
    BakeJournal journal;
    ASSERT_TRUE(journal.create(parts + "/" + journalName(part), {header}, error)) << error;
    ASSERT_TRUE(journal.append({frameEntry(plan, r)}, error)) << error;
    journal.close();
    {
        std::ofstream cut(parts + "/" + journalName(part), std::ios::app | std::ios::binary);
        cut << frameEntry(plan, r).substr(0, 20);  // no line break: cut short
    }
    PartRecord record;
    std::string why;
    ASSERT_EQ(readPartRecord(parts, part, plan, record, why), FileRead::Read) << why;
    EXPECT_FALSE(record.complete);
    EXPECT_EQ(record.pngScale, 40.0f);
    ASSERT_EQ(record.frames.size(), 1u);
    const FrameResult& back = record.frames[0];
    EXPECT_EQ(back.index, 2);
    ASSERT_EQ(back.outputs.size(), 1u);
    EXPECT_EQ(back.outputs[0].kind, FrameOutput::ExrNormal);
    EXPECT_EQ(back.outputs[0].bytes, 1234u);
    EXPECT_EQ(back.outputs[0].digest, r.outputs[0].digest);
    EXPECT_EQ(back.outputs[0].modified, std::optional<std::int64_t>(-42));
    EXPECT_EQ(back.points, r.points);
    EXPECT_EQ(back.motion.change, 1.5);

    // The complete record wins over the journal; damaged, it is damaged.
    record.frames = {r};
    ASSERT_TRUE(io::WriteFileAtomically(parts + "/" + recordName(part), partRecordText(plan, record), error));
    ASSERT_EQ(readPartRecord(parts, part, plan, record, why), FileRead::Read);
    EXPECT_TRUE(record.complete);
    std::ofstream(parts + "/" + recordName(part)) << "{\"format\": \"pelagon-bake-part\"";
    EXPECT_EQ(readPartRecord(parts, part, plan, record, why), FileRead::Damaged);
    EXPECT_EQ(readPartRecord(parts, {1, 3}, plan, record, why), FileRead::Absent);
    EXPECT_EQ(recordedParts(parts).size(), 1u);
}

// What the folder rule lets a writer remove: temporaries ".NAME.XXXXXX" of
// names a bake writes, and nothing else.
TEST(BakeRecordTest, TemporariesAndOutputNames) {
    EXPECT_EQ(temporaryTarget(".ocean.0003.obj.Ab12Cd"), std::optional<std::string_view>("ocean.0003.obj"));
    EXPECT_EQ(temporaryTarget(".bake.json.ZZZZZZ"), std::optional<std::string_view>("bake.json"));
    for (const char* other : {"ocean.0003.obj", ".ocean.0003.obj.toolong", ".ocean.0003.obj.Ab12C", ".x.Ab-2Cd",
                              ".pelagon.lock", "..ABCDEF"})
        EXPECT_EQ(temporaryTarget(other), std::nullopt) << other;
    for (const char* ours : {"bake.json", "ocean.obj", "ocean.pc2", "ocean.mdd", "ocean.0000.obj",
                             "displacement.12345.exr", "foam.0007.png", "normal.0010.exr"})
        EXPECT_TRUE(isOutputName(ours)) << ours;
    for (const char* theirs : {"notes.txt", "ocean.001.obj", "ocean.abcd.obj", "foam.0007.jpg", "ocean.0007.png",
                               "displacement..exr", ".pelagon.lock", "parts"})
        EXPECT_FALSE(isOutputName(theirs)) << theirs;
}

// A bake whose largest change is under 1e-3 of its largest height stands still
// (a flat sea and a single frame do not); its warning names what the search
// measured, with how far the sea then moves, or what would move it when the
// search found nothing.
TEST(BakeRecordTest, AStillBakeIsWarnedOf) {
    EXPECT_NEAR(shortestMovingPeriod(), 2.3794, 1e-3);
    BakeMotion still;
    still.largestHeight = 28.0;
    still.largestChange = 0.027;
    BakeMotion moving = still;
    moving.largestChange = 0.028;
    EXPECT_TRUE(isStill(still, 60));
    EXPECT_FALSE(isStill(still, 1));
    EXPECT_FALSE(isStill(moving, 60));
    EXPECT_FALSE(isStill(BakeMotion(), 60));

    const MotionOffer loopTime{"2.7", 81, 0.648, 29.0}, timeScale{"1.35", 0, 0.651, 29.0};
    struct Case {
        bool loop;
        StillAdvice advice;
        std::string says;
    };
    const std::string head = "the surface does not move: no vertex moves more than 0.027 over the 60 frames (under "
                             "1e-3 of the largest height, 28)";
    const std::string why = ": a loop stills every wave slower than one cycle per loop time x time scale";
    const Case cases[] = {
        {true, {loopTime, timeScale}, head + why + "; measured: --loop-time 2.7 (81 frames) moves it up to 0.648, "
                                                  "or --time-scale 1.35 moves it up to 0.651 (heights up to 29)"},
        {true, {std::nullopt, timeScale}, head + why + "; measured: --time-scale 1.35 moves it up to 0.651 (heights up to 29)"},
        {true, {}, head + why + "; a larger --loop-time or --time-scale would move it"},
        {false, {std::nullopt, timeScale},
         head + "; measured: --time-scale 1.35 moves it up to 0.651 (heights up to 29), as would more frames"},
        {false, {}, head + "; a larger --time-scale, or more frames, would move it"},
    };
    for (const Case& c : cases) EXPECT_EQ(stillWarning(still, 60, c.loop, c.advice), c.says);

    const Point3 a[2] = {{0, 1, 2}, {3, -4, 5}};
    const Point3 b[2] = {{0.5f, 1, 2}, {3, -4, 2}};
    EXPECT_EQ(largestDifference(a, b, 2), 3.0);
    EXPECT_EQ(largestHeight(a, 2), 4.0);
}

TEST(BakeRecordTest, SummaryLine) {
    BakeTally tally{240, 723, 1834567890};
    EXPECT_EQ(summaryLine("bake", tally, 61.2), "bake: 240 frames, 723 files, 1834567890 bytes, 61.2 s, 3.9 frames/s");
    EXPECT_EQ(summaryLine("bake part 2/8", {30, 90, 1000}, 10.0),
              "bake part 2/8: 30 frames, 90 files, 1000 bytes, 10.0 s, 3.0 frames/s");
    EXPECT_EQ(gatherLine(8, tally, 3.14), "bake gather: 8 parts, 240 frames, 723 files, 1834567890 bytes, 3.1 s");
}

// ---- the reader of the bake's own files (RecordFiles.h) against damaged ones:
// part records changed in one way each (wrong types, numbers out of range or
// not whole, a file or a frame listed twice, digests, a PNG scale its own
// options contradict), journal lines, bake.json, and what is not a file in
// place of each (a FIFO, a folder, a device, a file larger than the bound),
// refused at once without blocking ----

constexpr PartOf kPart{2, 3};

// Part 2/3's record: frames 5 and 6, two maps each, with points and motion.
PartRecord goodRecord(const BakeSummary& s) {
    PartRecord record;
    record.part = kPart;
    record.identity = sidecarIdentity(s);
    record.pngScale = s.displacementScale;
    for (int index : {2, 3}) {
        FrameResult r;
        r.index = index;
        r.outputs.push_back({FrameOutput::ExrNormal, 1234, {}, std::nullopt});
        r.outputs.push_back({FrameOutput::PngFoam, 99, {}, std::nullopt});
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

    const BakeSummary s = summaryOf(3, 8);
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
        {"format: is not \"pelagon-bake-part\"", [](json& d) { d["format"] = json::array(); }},
        {"formatVersion: is not an integer from 2 to 3", [](json& d) { d["formatVersion"] = 1; }},
        {"part: is not \"2/3\"", [](json& d) { d["part"] = "1/3"; }},
        {"bake: is not an object", [](json& d) { d["bake"] = "x"; }},
        {"frames: is not an array", [](json& d) { d["frames"] = json::object(); }},
        {"frames[0].frame: is not an integer from 3 to 8", [](json& d) { d["frames"][0]["frame"] = 1e300; }},
        {"frames[0].frame: is not an integer", [](json& d) { d["frames"][0]["frame"] = 4.9; }},
        {"frames[0].frame: is not an integer", [](json& d) { d["frames"][0]["frame"] = -1; }},
        {"frames[0].frame: is not an integer", [](json& d) { d["frames"][0]["frame"] = 9; }},
        {"frames[1].frame: is listed a second time", [](json& d) { d["frames"][1] = d["frames"][0]; }},
        {"frames[0].files[1].bytes: is not a count", [](json& d) { d["frames"][0]["files"][1]["bytes"] = -1.5; }},
        {"frames[0].files[1].bytes: is not a count", [&](json& d) { d["frames"][0]["files"][1]["bytes"] = bigger; }},
        {"frames[0].files[1].bytes: is not a count", [](json& d) { d["frames"][0]["files"][1]["bytes"] = "99"; }},
        {"frames[0].files[1].file: lists \"normal.0005.exr\" a second time",
         [](json& d) { d["frames"][0]["files"][1] = d["frames"][0]["files"][0]; }},
        {"frames[0].files[0].file: \"ocean.0005.obj\" is no file of frame 5",
         [](json& d) { d["frames"][0]["files"][0]["file"] = "ocean.0005.obj"; }},
        {"frames[0].files[0].file: \"normal.0006.exr\" is no file of frame 5",
         [](json& d) { d["frames"][0]["files"][0]["file"] = "normal.0006.exr"; }},
        {"frames[0].files[0].sha256: is not a SHA-256",
         [](json& d) { d["frames"][0]["files"][0]["sha256"] = std::string(64, 'A'); }},
        {"frames[0].files[0].sha256: is not a SHA-256",
         [](json& d) { d["frames"][0]["files"][0]["sha256"] = std::string(63, '0'); }},
        {"frames[1].points: is not a SHA-256", [](json& d) { d["frames"][1]["points"] = 7; }},
        {"frames[1].motion.change: is not a finite number of at least 0",
         [](json& d) { d["frames"][1]["motion"]["change"] = nullptr; }},
        {"frames[1].motion.height: is not a finite number of at least 0",
         [](json& d) { d["frames"][1]["motion"]["height"] = -1; }},
        {"frames[1].motion.step: is missing", [](json& d) { d["frames"][1]["motion"].erase("step"); }},
        {"points.file: is not \"part-2-of-3.points\"", [](json& d) { d["points"]["file"] = "../x"; }},
        // The scale the record's own options give is 40: another is damage,
        // never a difference of the command line's.
        {"pngScale: differs from the scale of bake.maps.png.displacement", [](json& d) { d["pngScale"] = 41.0; }},
        {"pngScale: is not a positive number", [](json& d) { d["pngScale"] = -1; }},
        {"pngScale: is missing, but the bake has PNG maps", [](json& d) { d.erase("pngScale"); }},
        {"bake.maps.png.displacement: does not hold the encoding of one PNG scale",
         [](json& d) { d["bake"]["maps"]["png"]["displacement"]["range"] = 81.0; }},
        {"bake.maps.png.displacement.offset: is not a finite number",
         [](json& d) { d["bake"]["maps"]["png"]["displacement"]["offset"] = "x"; }},
        // One changed bit of a motion figure, the digest as it was.
        {"recordSha256: does not match the record", [](json& d) { d["frames"][1]["motion"]["change"] = 1.5000000000000002; },
         false},
        {"recordSha256: is missing", [](json& d) { d.erase(kSealKey); }, false},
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
        EXPECT_EQ(why.rfind(io::quote(recordPath()) + ": " + row.named, 0), 0u) << why;
    }
    // Not JSON, or nested beyond any record: damaged before anything is read.
    for (const auto& [text, named] : {std::pair<std::string, std::string>{"{\"format\": ", "1:12: not valid JSON"},
                                      {std::string(100000, '['), "1:65: opens a level deeper than 64"}}) {
        write(recordPath(), text);
        EXPECT_EQ(read(record, why), FileRead::Damaged);
        EXPECT_EQ(why, io::quote(recordPath()) + ": " + named);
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
    // A damaged header is named by its line, a syntax error by line and column.
    const std::pair<std::string, std::string> damaged[] = {
        {std::string(), "line 1: no header (the journal holds no whole line)"},
        {header, "line 1: no header (the journal holds no whole line)"},
        {sealed(badHeader).dump() + "\n" + five + "\n", "line 1: pngScale: differs from the scale"},
        {header.substr(0, 40) + "x" + header.substr(41) + "\n", "1:41: not valid JSON"},
        {json::array().dump() + "\n", "line 1: top level: is not an object"},
    };
    for (const auto& [text, named] : damaged) {
        write(journalPath(), text);
        EXPECT_EQ(read(record, why), FileRead::Damaged) << text;
        EXPECT_EQ(why.rfind(io::quote(journalPath()) + ": " + named, 0), 0u) << why;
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
        {"format: is not \"pelagon-bake\"", [](json& d) { d["format"] = 1; }},
        {"outputs[0].bytes: is not a count", [](json& d) { d["outputs"][0]["bytes"] = -1.5; }},
        {"outputs[0].frame: is not an integer", [](json& d) { d["outputs"][0]["frame"] = 4.9; }},
        {"outputs[1].sha256: is not a SHA-256", [](json& d) { d["outputs"][1]["sha256"] = true; }},
        {"outputs[1].file: lists \"normal.0005.exr\" a second time",
         [](json& d) { d["outputs"][1]["file"] = "normal.0005.exr"; }},
        {"outputs[0].file: \"../notes.txt\" is no file a bake writes",
         [](json& d) { d["outputs"][0]["file"] = "../notes.txt"; }},
        {"maps.png.displacement.offset: is not the offset of a PNG scale",
         [](json& d) { d["maps"]["png"]["displacement"]["offset"] = 1; }},
        {"motion.largestStep: is not a finite number", [](json& d) { d["motion"]["largestStep"] = "x"; }},
        {"oceanOptions: is not a string", [](json& d) { d["oceanOptions"] = json::array(); }},
    };
    for (const auto& row : rows) {
        json changed = good;
        row.change(changed);
        write(path, changed.dump(2));
        EXPECT_EQ(readSidecar(path, plan, sidecar, why), FileRead::Damaged) << row.named;
        EXPECT_EQ(why.rfind(io::quote(path) + ": " + row.named, 0), 0u) << why;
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
            EXPECT_EQ(why.rfind(io::quote(path) + ": " + kind.named, 0), 0u) << why;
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
