// How a bake splits into parts, and the names of their records.
#include <gtest/gtest.h>

#include "tools/bake/job/BakeParts.h"

namespace pelagon::bake {
namespace {

// The split: contiguous, covering, in order, the first (count mod M) one longer.
TEST(BakePartsTest, FramesSplitIntoContiguousRangesAsEqualAsPossible) {
    struct Case {
        std::size_t frames;
        int parts;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    };
    // Worked case: 14 frames in 4 parts give 14 / 4 = 3 each with 2 left over, so parts 1 and 2
    // take 4 frames and parts 3 and 4 take 3, ending at 4, 8, 11 and 14.
    const Case cases[] = {
        {12, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 12}}},
        {14, 4, {{0, 4}, {4, 8}, {8, 11}, {11, 14}}},
        {5, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
        {7, 1, {{0, 7}}},
        {240, 8, {{0, 30}, {30, 60}, {60, 90}, {90, 120}, {120, 150}, {150, 180}, {180, 210}, {210, 240}}},
        {10, 3, {{0, 4}, {4, 7}, {7, 10}}},
    };
    for (const Case& c : cases) {
        for (int k = 1; k <= c.parts; ++k) {
            // Parts count from 1 and the expected spans from 0, hence k - 1 below. A span's end is
            // one past its last frame.
            FrameSpan s = framesOfPart(c.frames, {k, c.parts});
            EXPECT_EQ(s.begin, c.spans[std::size_t(k - 1)].first) << k << "/" << c.parts << " of " << c.frames;
            EXPECT_EQ(s.end, c.spans[std::size_t(k - 1)].second) << k << "/" << c.parts << " of " << c.frames;
        }
    }
    // Every split of a few thousand frames covers them exactly once, in order.
    for (std::size_t frames : {1u, 2u, 97u, 1000u, 4801u}) {
        // There are never more parts than frames here, so each part expects at least one frame.
        for (int m = 1; m <= int(std::min<std::size_t>(frames, 64)); ++m) {
            std::size_t next = 0;
            for (int k = 1; k <= m; ++k) {
                FrameSpan s = framesOfPart(frames, {k, m});
                // Starting where the previous part ended rules out both a gap and an overlap; the
                // check after the loop shows that the last part reaches the final frame.
                ASSERT_EQ(s.begin, next);
                ASSERT_GE(s.size(), frames / std::size_t(m));
                ASSERT_LE(s.size(), frames / std::size_t(m) + 1);
                next = s.end;
            }
            ASSERT_EQ(next, frames);
        }
    }
}

// parsePart returns nullopt when the text is good and puts the result in its second argument; a
// value returned means the text was refused.
TEST(BakePartsTest, PartTextReadsKOfM) {
    PartOf part;
    EXPECT_EQ(parsePart("2/8", part), std::nullopt);
    EXPECT_EQ(part, (PartOf{2, 8}));
    EXPECT_EQ(parsePart("1/1", part), std::nullopt);
    // Refused are a part of 0 or above the count, a count of 0, signs, leading zeros, blanks,
    // trailing text and a number too large for an int.
    for (const char* bad : {"", "2", "/8", "2/", "0/4", "5/4", "2/0", "-1/4", "+2/4", "02/8", "2/8x", "2 /8",
                            "1/99999999999", "a/b", "2/8/1"}) {
        // None of the bad texts spells 3/7, so a write made before the refusal would show.
        PartOf untouched{3, 7};
        EXPECT_NE(parsePart(bad, untouched), std::nullopt) << bad;
        EXPECT_EQ(untouched, (PartOf{3, 7})) << bad;
    }
}

// Here nullopt means the opposite of what it does for parsePart: the name belongs to no part. On a
// match, rest receives what follows the count, such as ".points".
TEST(BakePartsTest, RecordNamesNameTheirPart) {
    std::string rest;
    EXPECT_EQ(recordName({2, 8}), "part-2-of-8.json");
    EXPECT_EQ(partOfName("part-2-of-8.json", rest), (PartOf{2, 8}));
    EXPECT_EQ(rest, ".json");
    EXPECT_EQ(partOfName("part-12-of-12.points", rest), (PartOf{12, 12}));
    EXPECT_EQ(rest, ".points");
    for (const char* other : {"part-0-of-8.json", "part-9-of-8.json", "part-2-8.json", "notes.txt", "part--of-.json",
                              "part-02-of-8.json"})
        EXPECT_EQ(partOfName(other, rest), std::nullopt) << other;
}

}  // namespace
}  // namespace pelagon::bake
