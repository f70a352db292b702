// The messages between a bake and its workers: an assignment carries every
// field of the plan and every task bit for bit (a Windows worker bakes from
// nothing else), a damaged one is refused, messages come whole out of a stream
// read in any pieces, a result carries its vertices' digest and its motion, and
// the bake's account of reports keeps the first error and the frames finished
// after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/bake/workers/WorkerMessages.h"

namespace pelagon::bake {
namespace {

// Compares floats by their stored bits, since == calls -0.0f and 0.0f equal and would miss a lost
// sign. The memcpy reads the representation without breaking the aliasing rules.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The double needs its own overload: passed to the float one it would be narrowed first, and a
// difference in its low bits would vanish before the comparison.
std::uint64_t bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Every field away from its default, floats that no short decimal gives.
WorkerAssignment everyField() {
    WorkerAssignment a;
    BakePlan& p = a.plan;
    // The next float above 200, so a value sent as short decimal text would come back as plain 200
    // and fail.
    p.source.values.waveHeight = std::nextafter(200.0f, 300.0f);
    p.source.values.chopSize = -0.0f;
    p.source.values.smallWaveLength = 1e-30f;
    p.source.values.windSpeed = 333.333f;
    p.source.values.seed = -7;
    p.source.values.timeScale = 0.1f;
    p.source.values.loopTime = 4.25f;
    p.source.values.gridSubs = 9;
    p.source.values.philipsA = std::nextafter(0.0008f, 0.0f);
    p.source.keys = {{0, 4800, 250.5f}, {3, 12000, std::nextafter(1.0f, 2.0f)}};
    // A space and a two-byte UTF-8 character, so the path has to arrive as the same bytes.
    p.source.scene = "scenes/storm \xC3\xA9.json";
    p.source.object = 2;
    p.source.plugin = "C:\\plug-ins\\Pelagon9.dlo";
    p.meshComment = "pelagon mesh --seed -7";
    // The last tick is 647 below the largest 32-bit signed integer, so a narrower field or a trip
    // through float would change it.
    p.selection.frames = {{3, 480}, {4, 640}, {9999999, 2147483000}};
    p.selection.loop = true;
    p.selection.closingTick = 19200;
    p.formats.obj = p.formats.mdd = p.formats.png = true;
    p.uv = UvMode::Object;
    p.gridCells = 512;
    p.outDir = "out/bake";
    p.digits = 7;
    // In doubles this sum is 0.30000000000000004, not 0.3, and a third has no finite binary form;
    // both show any rounding on the way.
    p.foam.threshold = 0.1 + 0.2;
    p.foam.gain = 1.0 / 3.0;
    p.exrPixel = formats::ExrPixel::Half;
    p.exrCompression = formats::ExrCompression::Piz;
    p.displacementScale = std::nextafter(52.6f, 0.0f);
    p.software = "pelagon 1.0.0";
    p.storeFirstIndex = 2;
    a.pass = BakePass::Measure;
    // Index 2 is the last of the three frames above. The second task has the opposite of the first
    // one's three flags, so a flag stuck at either value shows up.
    a.tasks = {{2, 0x3FFu, true, false, true}, {0, 1u << 1, false, true, false}};
    a.workers = 3;
    a.storePath = "out/bake/parts/part-2-of-4.points";
    a.bake = 0x88;
    // Must not be zero: readAssignment refuses an assignment whose counter is 0, as the damaged
    // cases check.
    a.counter = 0x8C;
    return a;
}

TEST(WorkerMessages, AnAssignmentCarriesEveryFieldOfThePlanBitForBit) {
    const WorkerAssignment sent = everyField();
    WorkerAssignment got;
    ASSERT_TRUE(readAssignment(assignmentMessage(sent), got));
    const BakePlan &a = sent.plan, &b = got.plan;
    // Each row points to either a float or an integer member, and the null one tells which
    // comparison to make. A parameter added to the table is compared here without a change to the
    // test.
    for (const cli::OceanParameter& row : cli::kOceanParameters) {
        if (row.real) EXPECT_EQ(bits(a.source.values.*row.real), bits(b.source.values.*row.real)) << row.blockName;
        else EXPECT_EQ(a.source.values.*row.integer, b.source.values.*row.integer) << row.blockName;
    }
    // The sizes are asserted, not just expected, because the loop indexes both vectors and would
    // run past the end of a shorter one.
    ASSERT_EQ(b.source.keys.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(a.source.keys[k].index, b.source.keys[k].index);
        EXPECT_EQ(a.source.keys[k].tick, b.source.keys[k].tick);
        EXPECT_EQ(bits(a.source.keys[k].value), bits(b.source.keys[k].value));
    }
    EXPECT_EQ(a.source.scene, b.source.scene);
    EXPECT_EQ(a.source.object, b.source.object);
    EXPECT_EQ(a.source.plugin, b.source.plugin);
    EXPECT_EQ(a.meshComment, b.meshComment);
    ASSERT_EQ(b.selection.frames.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(a.selection.frames[k].number, b.selection.frames[k].number);
        EXPECT_EQ(a.selection.frames[k].tick, b.selection.frames[k].tick);
    }
    EXPECT_EQ(a.selection.loop, b.selection.loop);
    EXPECT_EQ(a.selection.closingTick, b.selection.closingTick);
    for (const FormatName& f : kFormatNames) EXPECT_EQ(a.formats.*f.chosen, b.formats.*f.chosen) << f.name;
    EXPECT_EQ(a.uv, b.uv);
    EXPECT_EQ(a.gridCells, b.gridCells);
    EXPECT_EQ(a.outDir, b.outDir);
    EXPECT_EQ(a.digits, b.digits);
    EXPECT_EQ(bits(a.foam.threshold), bits(b.foam.threshold));
    EXPECT_EQ(bits(a.foam.gain), bits(b.foam.gain));
    EXPECT_EQ(a.exrPixel, b.exrPixel);
    EXPECT_EQ(a.exrCompression, b.exrCompression);
    EXPECT_EQ(bits(a.displacementScale), bits(b.displacementScale));
    EXPECT_EQ(a.software, b.software);
    EXPECT_EQ(a.storeFirstIndex, b.storeFirstIndex);
    // A pointer means nothing in another process, so the store stays null and its path travels in
    // the message.
    EXPECT_EQ(b.store, nullptr) << "the worker opens its own";
    EXPECT_EQ(sent.storePath, got.storePath);
    ASSERT_EQ(got.tasks.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const FrameTask &ta = sent.tasks[k], &tb = got.tasks[k];
        EXPECT_EQ(ta.index, tb.index);
        EXPECT_EQ(ta.kinds, tb.kinds);
        EXPECT_EQ(ta.points, tb.points);
        EXPECT_EQ(ta.motion, tb.motion);
        EXPECT_EQ(ta.residual, tb.residual);
    }
    EXPECT_EQ(got.pass, BakePass::Measure);
    EXPECT_EQ(got.workers, 3);
    EXPECT_EQ(got.bake, 0x88u);
    EXPECT_EQ(got.counter, 0x8Cu);
}

// Each case starts from the assignment the test above reads back, or is a well-formed message of
// another kind, so a refusal comes from the one thing that was changed.
TEST(WorkerMessages, DamagedAssignmentsAreRefused) {
    const std::string whole = assignmentMessage(everyField());
    struct Case {
        const char* what;
        std::string payload;
    };
    WorkerAssignment noCounter = everyField();
    noCounter.counter = 0;
    WorkerAssignment taskBeyond = everyField();
    // Three frames give the indexes 0 to 2, so 3 is the first one beyond them.
    taskBeyond.tasks.push_back({3, 0, false, false, false});
    WorkerAssignment noFrames = everyField();
    // The tasks stay in place, so their indexes 2 and 0 no longer name a frame either.
    noFrames.plan.selection.frames.clear();
    FrameResult result;
    const Case cases[] = {
        {"empty", ""},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"a result", resultMessage(result)},
        {"an error", errorMessage("cannot write")},
        {"no shared counter", assignmentMessage(noCounter)},
        {"a task beyond the frames", assignmentMessage(taskBeyond)},
        {"no frames", assignmentMessage(noFrames)},
    };
    for (const Case& c : cases) {
        WorkerAssignment got;
        EXPECT_FALSE(readAssignment(c.payload, got)) << c.what;
    }
}

TEST(WorkerMessages, MessagesComeWholeOutOfAStreamReadInAnyPieces) {
    FrameResult first, second;
    first.index = 4;
    second.index = 5;
    // The last number is above 2^53, so passing it through a double would lose its low digits.
    second.outputs.push_back({FrameOutput::Mesh, 1234, {}, 1767225600123456789});
    const std::string stream = framed(resultMessage(first)) + framed(errorMessage("")) + framed(resultMessage(second));
    // One byte at a time splits everything that can be split, while the whole stream at once puts
    // three messages in a single read.
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), stream.size()}) {
        std::string received, payload;
        std::vector<std::string> messages;
        // append stops at the end of the stream, so the last piece may be shorter. One read can
        // complete several messages, hence the inner loop that runs until takeMessage finds no
        // whole one.
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            received.append(stream, at, piece);
            while (takeMessage(received, payload)) messages.push_back(payload);
        }
        // takeMessage must remove what it hands out; bytes left here would be taken for the start
        // of a next message.
        EXPECT_TRUE(received.empty()) << piece;
        ASSERT_EQ(messages.size(), 3u) << piece;
        // Messages are compared as encoded bytes, so encoding the same result twice has to give
        // the same payload.
        EXPECT_EQ(messages[0], resultMessage(first));
        EXPECT_EQ(messages[1], errorMessage(""));
        EXPECT_EQ(messages[2], resultMessage(second));
    }
}

// A result carries the digest of the vertices the frame kept and its motion.
TEST(WorkerMessages, AResultCarriesItsVerticesAndItsMotion) {
    FrameResult sent;
    sent.index = 7;
    sent.hasPoints = true;
    // Different values far apart in the digest, so a shifted or shortened copy does not compare
    // equal.
    sent.points[0] = 0xAB;
    sent.points[31] = 0xCD;
    sent.hasMotion = true;
    sent.motion = {0.1, std::nextafter(2.0, 3.0), 28.5};
    FrameResult got;
    // The decoded result is reachable only through the handler that take calls, so the handler
    // copies it out for the checks.
    const ResultHandler keep = [&got](const FrameResult& r, std::string&) {
        got = r;
        return true;
    };
    PassReports reports(keep);
    bool reported = false;
    ASSERT_TRUE(reports.take(resultMessage(sent), reported));
    EXPECT_TRUE(got.hasPoints);
    EXPECT_EQ(got.points, sent.points);
    EXPECT_TRUE(got.hasMotion);
    EXPECT_EQ(bits(got.motion.step), bits(sent.motion.step));
    EXPECT_EQ(bits(got.motion.change), bits(sent.motion.change));
    EXPECT_EQ(bits(got.motion.height), bits(sent.motion.height));
    // The same got is overwritten by the second report, which shows that cleared flags arrive as
    // cleared and are not left over from the first.
    sent.hasPoints = sent.hasMotion = false;
    ASSERT_TRUE(reports.take(resultMessage(sent), reported));
    EXPECT_FALSE(got.hasPoints);
    EXPECT_FALSE(got.hasMotion);
}

// The first error stays; the frames the other workers finish after it still
// reach the handler (they are recorded), until the handler refuses one.
TEST(PassReports, TheFirstErrorStaysAndFinishedFramesAreStillHandled) {
    std::vector<int> handled;
    // The index is noted before the verdict, so frame 3 counts as handled although it is refused.
    const ResultHandler onResult = [&](const FrameResult& r, std::string& why) {
        handled.push_back(r.index);
        if (r.index == 3) why = "cannot write the journal";
        return r.index != 3;
    };
    PassReports reports(onResult);
    FrameResult r;
    bool reported = false;
    r.index = 1;
    EXPECT_TRUE(reports.take(resultMessage(r), reported));
    // A false return tells the caller to stop the pass, and reported tells it that the worker
    // itself sent an error.
    EXPECT_FALSE(reports.take(errorMessage("cannot write \"a\": No space left on device"), reported));
    EXPECT_TRUE(reported);
    r.index = 2;
    EXPECT_TRUE(reports.take(resultMessage(r), reported)) << "a result after the error is no reason to stop again";
    r.index = 3;
    EXPECT_FALSE(reports.take(resultMessage(r), reported)) << "the handler refused it";
    r.index = 4;
    // Frame 4 is accepted without a new call for a stop, but no longer reaches the handler.
    EXPECT_TRUE(reports.take(resultMessage(r), reported));
    EXPECT_FALSE(reports.take("\xC1", reported)) << "damaged";
    reports.workerEnded("stopped with exit code 1");
    std::string error;
    // By now there have been a worker's error, a refusal, a damaged message and an ended worker,
    // and only two of five frames were handled successfully. The first of these is what finish
    // gives.
    EXPECT_FALSE(reports.finish(5, error));
    EXPECT_EQ(error, "cannot write \"a\": No space left on device");
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3})) << "none after the handler's refusal";
}

// Every block makes its own PassReports, because an error once kept would hide the one the next
// block looks for.
TEST(PassReports, WhatEndsAPassWithoutAWorkerError) {
    const ResultHandler ignore = [](const FrameResult&, std::string&) { return true; };
    FrameResult r;
    std::string error;
    bool reported = false;
    {
        PassReports reports(ignore);
        EXPECT_FALSE(reports.take(std::string("\x81\xA6result\xC0", 9), reported));
        // Damage stops the pass too, but reported stays false because no worker sent an error of
        // its own.
        EXPECT_FALSE(reported);
        EXPECT_FALSE(reports.finish(1, error));
        EXPECT_EQ(error, "a worker process sent a damaged report");
    }
    {
        PassReports reports(ignore);
        reports.workerEnded("was killed by signal 9");
        // No frames were expected, so the count alone would pass; the ended worker is what makes
        // it fail.
        EXPECT_FALSE(reports.finish(0, error));
        EXPECT_EQ(error, "a worker process was killed by signal 9");
    }
    {
        PassReports reports(ignore);
        EXPECT_TRUE(reports.take(resultMessage(r), reported));
        // No error came in, yet one result for three expected frames is a failure, and the text
        // gives both numbers.
        EXPECT_FALSE(reports.finish(3, error));
        EXPECT_EQ(error, "the worker processes baked 1 of 3 frames");
    }
    {
        PassReports reports(ignore);
        EXPECT_TRUE(reports.take(resultMessage(r), reported));
        EXPECT_TRUE(reports.finish(1, error));
    }
}

}  // namespace
}  // namespace pelagon::bake
