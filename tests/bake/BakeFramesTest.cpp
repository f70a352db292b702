/*
 * Checks, from tables of cases, how a bake's command-line text becomes frames, ticks, formats and
 * file names. The parsing and selecting functions return an optional message, where nullopt means
 * success, and hand back their result through reference arguments. A range passes through two
 * steps, text to first and last frame, then those and a rate to a FrameSelection; a loop time
 * fills the same kind of selection directly. Refused input is tested as closely as accepted input,
 * including what state it leaves behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/job/BakeOutputs.h"

using namespace pelagon::bake;

TEST(BakeFrames, RangesThatRead) {
    struct Case {
        const char* text;
        int first, last;
    };
    for (Case c : {Case{"0-29", 0, 29}, Case{"7", 7, 7}, Case{"3-3", 3, 3}, Case{"0-9999999", 0, 9999999}}) {
        // Starting from -1, which no case expects, shows that both ends are really written, also
        // for a single number such as "7".
        int first = -1, last = -1;
        EXPECT_EQ(parseFrameRange(c.text, first, last), std::nullopt) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(last, c.last) << c.text;
    }
}

TEST(BakeFrames, RangesThatDoNot) {
    for (const char* text : {"", "-", "5-2", "-1-3", "1--3", "+1-3", "1-+3", "a-b", "1-", "-4", "1-2-3", "1.5-3",
                             "0-10000000", " 1-2", "1-2 "}) {
        // Distinct values that must survive a refusal: a range with a good first half, such as
        // "1-", may not store that half.
        int first = 11, last = 12;
        std::optional<std::string> error = parseFrameRange(text, first, last);
        ASSERT_TRUE(error.has_value()) << text;
        EXPECT_EQ(first, 11) << text;
        EXPECT_EQ(last, 12) << text;
        // The message has to repeat the rejected text. Searching for an empty string would succeed
        // in any message, so the empty case looks for a pair of quotes instead.
        EXPECT_NE(error->find(text[0] ? text : "\"\""), std::string::npos) << *error;
    }
}

// Frame F at the tick nearest F * 4800 / fps, halves away from zero.
TEST(BakeFrames, TicksOfARange) {
    struct Case {
        int first, last;
        double fps;
        std::vector<TimeValue> ticks;
    };
    // At 9600 fps frames 1, 2 and 3 fall on 0.5, 1 and 1.5 ticks, so two frames share tick 1;
    // repeated ticks are accepted.
    const Case cases[] = {
        {0, 3, 30.0, {0, 160, 320, 480}},
        {10, 12, 24.0, {2000, 2200, 2400}},
        {1, 3, 29.97, {160, 320, 480}},  // 160.16, 320.32, 480.48
        {1, 3, 9600.0, {1, 1, 2}},       // half a tick rounds up
    };
    for (const Case& c : cases) {
        FrameSelection s;
        ASSERT_EQ(selectRange(c.first, c.last, c.fps, s), std::nullopt);
        ASSERT_EQ(s.frames.size(), c.ticks.size());
        for (std::size_t k = 0; k < s.frames.size(); ++k) {
            EXPECT_EQ(s.frames[k].number, c.first + int(k));
            EXPECT_EQ(s.frames[k].tick, c.ticks[k]) << c.fps << " fps, frame " << s.frames[k].number;
        }
        EXPECT_FALSE(s.loop);
    }
    FrameSelection s;
    // The range itself parses, but its last frame would be at 9999999 * 480000, about 4.8e12
    // ticks, so the limit depends on the rate too.
    EXPECT_TRUE(selectRange(0, 9999999, 0.01, s).has_value());  // beyond the last tick
}

// One period: n = round(|loopTime| * fps) frames from 0, the closing frame n
// measured but not baked.
TEST(BakeFrames, LoopsThatClose) {
    struct Case {
        float loopTime;
        double fps;
        std::size_t frames;
        TimeValue lastTick, closingTick;
    };
    // The last row gives 30.00009 frames, 0.00009 from 30; its closing tick, 30 * 4800 / 30.00009
    // = 4799.99, rounds to 4800.
    const Case cases[] = {
        {2.0f, 30.0, 60, 59 * 160, 9600},
        {-2.0f, 30.0, 60, 59 * 160, 9600},   // the period of a negative loop time
        {0.1f, 30.0, 3, 320, 480},           // 0.1f * 30 = 3.0000000447
        {1.0f, 30.00009, 30, 29 * 160, 4800},  // within 1e-4 of 30 frames
    };
    for (const Case& c : cases) {
        FrameSelection s;
        std::optional<std::string> error = selectLoop(c.loopTime, c.fps, s);
        ASSERT_EQ(error, std::nullopt) << c.loopTime << " at " << c.fps;
        EXPECT_TRUE(s.loop);
        ASSERT_EQ(s.frames.size(), c.frames);
        EXPECT_EQ(s.frames.front().number, 0);
        EXPECT_EQ(s.frames.front().tick, 0);
        // Numbers run from 0 to n - 1. For 2 s at 30 fps the last frame is 59 at tick 9440, and
        // tick 9600 appears only as closingTick.
        EXPECT_EQ(s.frames.back().number, int(c.frames) - 1);
        EXPECT_EQ(s.frames.back().tick, c.lastTick);
        EXPECT_EQ(s.closingTick, c.closingTick);
    }
}

TEST(BakeFrames, LoopsThatCannotClose) {
    struct Case {
        float loopTime;
        double fps;
        const char* says;
    };
    // The 1e-6 s case gives 0.00003 frames, which is within the tolerance of the whole number 0,
    // so it needs its own refusal.
    const Case cases[] = {
        {0.0f, 30.0, "does not loop"},
        {-0.0f, 30.0, "does not loop"},
        {1.05f, 30.0, "not a whole number"},
        {1.0f, 30.00011, "not a whole number"},  // just beyond 1e-4
        {1.0f, 29.97, "not a whole number"},
        {1e-6f, 30.0, "shorter than one frame"},
        {1e6f, 30.0, "too many frames"},
    };
    for (const Case& c : cases) {
        FrameSelection s;
        std::optional<std::string> error = selectLoop(c.loopTime, c.fps, s);
        ASSERT_TRUE(error.has_value()) << c.loopTime;
        EXPECT_NE(error->find(c.says), std::string::npos) << *error;
        EXPECT_TRUE(s.frames.empty());
    }
}

TEST(BakeOutputs, FormatChoices) {
    struct Case {
        const char* text;
        const char* chosen;  // null: refused
    };
    // Accepted lists come back in one fixed order, whatever order was typed. Blanks around a name
    // are dropped before the checks, so "exr, " ends in an empty name and "exr, exr" is a
    // duplicate, while a blank inside a name is refused.
    const Case cases[] = {
        {"exr", "exr"},          {"png,obj", "obj,png"}, {"obj,pc2,mdd,exr,png", "obj,pc2,mdd,exr,png"},
        {"", nullptr},           {"exr,", nullptr},      {",exr", nullptr},
        {"exr,exr", nullptr},    {"EXR", nullptr},       {"tiff", nullptr},
        {"exr, png", "exr,png"}, {" obj ,\tpc2 ", "obj,pc2"}, {"exr, ", nullptr},
        {"exr, exr", nullptr},   {"ex r", nullptr},
    };
    for (const Case& c : cases) {
        FormatSet formats;
        // On success the old choice must go as well: "exr" has to yield "exr" alone, not
        // "obj,exr".
        formats.obj = true;  // untouched on refusal
        std::optional<std::string> error = parseFormats(c.text, formats);
        if (c.chosen) {
            EXPECT_EQ(error, std::nullopt) << c.text;
            EXPECT_EQ(describeFormats(formats), c.chosen);
        } else {
            EXPECT_TRUE(error.has_value()) << c.text;
            EXPECT_EQ(describeFormats(formats), "obj") << c.text;
        }
    }
}

// Frame numbers are padded with zeros to the width passed in, which frameDigits keeps at four or
// more here. The topology name ignores both frame and width.
TEST(BakeOutputs, FileNames) {
    EXPECT_EQ(frameDigits(0), 4);
    EXPECT_EQ(frameDigits(9999), 4);
    EXPECT_EQ(frameDigits(10000), 5);
    EXPECT_EQ(frameDigits(9999999), 7);
    EXPECT_EQ(frameOutputName(FrameOutput::Mesh, 7, 4), "ocean.0007.obj");
    EXPECT_EQ(frameOutputName(FrameOutput::ExrDisplacement, 12345, 5), "displacement.12345.exr");
    EXPECT_EQ(frameOutputName(FrameOutput::PngNormal, 0, 4), "normal.0000.png");
    EXPECT_EQ(frameOutputName(FrameOutput::ExrFoam, 3, 6), "foam.000003.exr");
    EXPECT_EQ(frameOutputName(FrameOutput::Topology, 3, 4), "ocean.obj");
}
