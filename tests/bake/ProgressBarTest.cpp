// The progress bar's lines: frames and bytes, the rate, the time left rounded
// up (never "0:00 left" while work remains), none on a finished bar; and a bar
// of bytes drawn on a stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/bake/run/ProgressBar.h"

using pelagon::bake::ProgressBar;

namespace {

struct LineCase {
    const char* what;
    bool bytes;
    std::uint64_t done, total;
    double seconds;
    const char* line;
};

const LineCase kLines[] = {
    {"nothing done yet", false, 0, 10, 0.0, "baking [>                             ] 0/10 frames"},
    {"half", false, 5, 10, 2.0, "baking [===============>              ] 5/10 frames  2.5 fps  0:02 left"},
    {"a tenth of a second left reads as a second", false, 99, 100, 9.9,
     "baking [=============================>] 99/100 frames  10.0 fps  0:01 left"},
    {"an hour left", false, 1, 3601, 1.0, "baking [>                             ] 1/3601 frames  1.0 fps  1:00:00 left"},
    {"finished: no time left", false, 10, 10, 4.0, "baking [==============================] 10/10 frames  2.5 fps"},
    {"bytes, nothing read yet", true, 0, 6000000000, 0.0, "writing ocean.pc2 [>                   ] 0.0/6.0 GB"},
    {"bytes, a quarter", true, 1500000000, 6000000000, 0.5,
     "writing ocean.pc2 [=====>              ] 1.5/6.0 GB  0:02 left"},
    {"bytes, the last one left", true, 5999999999, 6000000000, 2.0,
     "writing ocean.pc2 [===================>] 6.0/6.0 GB  0:01 left"},
    {"in the unit of the total", true, 400000, 123456789, 1.0,
     "writing ocean.pc2 [>                   ] 0.4/123.5 MB  5:08 left"},
    {"bytes finished", true, 4096, 4096, 0.25, "writing ocean.pc2 [====================] 4096/4096 bytes"},
};

TEST(ProgressBarTest, Lines) {
    for (const LineCase& c : kLines) {
        const std::string line = c.bytes ? ProgressBar::bytesLine("writing ocean.pc2", c.done, c.total, c.seconds)
                                         : ProgressBar::line("baking", std::size_t(c.done), std::size_t(c.total), c.seconds);
        EXPECT_EQ(line, c.line) << c.what;
    }
    // Both caches' bar, at its longest (an hour left), fits a terminal of 80 columns: a
    // longer line would wrap, and the carriage return would redraw only its
    // last row.
    const std::string longest = ProgressBar::bytesLine("writing ocean.pc2, ocean.mdd", 1, 999999999, 3.6e-6);
    EXPECT_LT(longest.size(), 80u) << longest;
}

// What an enabled bar wrote.
std::string drawn(std::FILE* file) {
    std::string text(std::size_t(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    return text;
}

TEST(ProgressBarTest, BytesPastTheTotalGrowIt) {
    // A pass that finds more to read than it was begun with (a part recorded
    // meanwhile) ends full, with the bytes it read.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ProgressBar bar(file, true);
    bar.beginBytes("writing ocean.pc2", 100);
    bar.advanceBytes(60);
    bar.advanceBytes(90);
    bar.endBytes();
    const std::string text = drawn(file);
    std::fclose(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::string last = text.substr(text.rfind('\r') + 1);
    EXPECT_EQ(last.rfind("writing ocean.pc2 [====================] 150/150 bytes", 0), 0u) << text;
    EXPECT_EQ(last.find("left"), std::string::npos) << last;
}

TEST(ProgressBarTest, DisabledWritesNothing) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ProgressBar bar(file, false);
    bar.start("baking", 3);
    bar.step();
    bar.finish();
    bar.beginBytes("writing ocean.mdd", 10);
    bar.advanceBytes(10);
    bar.endBytes();
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

}  // namespace
