// What parts record and compare: the identity of a bake and the option a
// difference names, frame entries read back, journals cut short by a crash,
// the names the folder rule lets a writer remove, the motion and its warning,
// and the summary line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "io/AtomicFile.h"
#include "tests/bake/BakeRun.h"
#include "tools/bake/BakeJournal.h"
#include "tools/bake/BakeMotion.h"
#include "tools/bake/BakeOutputs.h"
#include "tools/bake/BakeRecord.h"
#include "tools/bake/BakeRunner.h"
#include "tools/bake/BakeSidecar.h"
#include "tools/bake/RecordFiles.h"
#include "tools/bake/Temporaries.h"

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
    r.outputs.push_back({FrameOutput::ExrNormal, 1234, {}});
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

// A loop shorter than the fastest wave's period stands still, and the warning
// says which loop time (on whole frames) would move it; a moving bake, a flat
// sea and a single frame get none.
TEST(BakeRecordTest, AStillBakeIsWarnedOf) {
    const double period = shortestMovingPeriod();
    EXPECT_NEAR(period, 2.3794, 1e-3);
    BakeMotion still;
    still.largestHeight = 28.0;
    std::optional<std::string> loop = stillWarning(still, 60, 30.0, true, 2.0f, 1.0f);
    ASSERT_TRUE(loop);
    EXPECT_NE(loop->find("--loop-time 2.4 or more (72 frames)"), std::string::npos) << *loop;
    EXPECT_NE(loop->find("--time-scale"), std::string::npos) << *loop;
    // Twice the time scale halves the loop time needed.
    loop = stillWarning(still, 60, 30.0, true, 1.0f, 2.0f);
    ASSERT_TRUE(loop);
    EXPECT_NE(loop->find("--loop-time 1.2 or more (36 frames)"), std::string::npos) << *loop;
    std::optional<std::string> range = stillWarning(still, 10, 30.0, false, 0.0f, 0.0f);
    ASSERT_TRUE(range);
    EXPECT_NE(range->find("--time-scale"), std::string::npos) << *range;
    EXPECT_EQ(stillWarning(still, 1, 30.0, true, 2.0f, 1.0f), std::nullopt);
    BakeMotion flat;
    EXPECT_EQ(stillWarning(flat, 60, 30.0, true, 2.0f, 1.0f), std::nullopt);
    BakeMotion moving = still;
    moving.largestChange = 0.1;
    EXPECT_EQ(stillWarning(moving, 60, 30.0, true, 2.4f, 1.0f), std::nullopt);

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

}  // namespace
}  // namespace pelagon::bake
