// Dialog 102, the rollout page, as the library carries it.
#include <gtest/gtest.h>

#include "tests/windows/DialogTemplate.h"
#include "tests/windows/WindowsModule.h"

namespace pelagon::test {
namespace {

constexpr const char* kStatic = "#130";  // the predefined static class, 0x0082
// The expected first line of the caption depends on the build, chosen at compile time by
// kRelease6.
constexpr const char* kCaption = kRelease6 ? "Pelagon v0.9" : "Pelagon v1.0 (Max9)";

// One expected control, with the fields of DialogControl but plain pointers for the texts, so that
// the table can be written as literals.
struct Row {
    int id;
    const char* classId;
    std::uint32_t style;
    const char* text;  // null: any text (the caption's second line, the address)
    int x, y, cx, cy;
};

// In resource order, which is the order of creation.
const Row kControls[29] = {
    {-1, kStatic, 0x50020001, nullptr, 7, 7, 94, 23},
    {20, "CustEdit", 0x50010000, "", 58, 38, 35, 10},
    {19, "SpinnerControl", 0x50000000, "", 94, 38, 7, 10},
    {-1, kStatic, 0x50020000, "Wave height:", 7, 38, 46, 8},
    {21, "CustEdit", 0x50010000, "", 58, 55, 35, 10},
    {22, "SpinnerControl", 0x50000000, "", 94, 55, 7, 10},
    {-1, kStatic, 0x50020000, "Choppyness", 7, 55, 46, 8},
    {23, "CustEdit", 0x50010000, "", 58, 72, 35, 10},
    {24, "SpinnerControl", 0x50000000, "", 94, 72, 7, 10},
    {-1, kStatic, 0x50020000, "Wavelength\ncutoff:", 7, 68, 47, 15},
    {25, "CustEdit", 0x50010000, "", 58, 89, 35, 10},
    {26, "SpinnerControl", 0x50000000, "", 94, 89, 7, 10},
    {-1, kStatic, 0x50020000, "Wind speed:", 7, 89, 47, 8},
    {28, "CustEdit", 0x50010000, "", 58, 116, 35, 10},
    {29, "SpinnerControl", 0x50000000, "", 94, 116, 7, 10},
    {-1, kStatic, 0x50020000, "Random seed:", 7, 116, 48, 8},
    {27, "CustEdit", 0x50010000, "", 58, 133, 35, 10},
    {30, "SpinnerControl", 0x50000000, "", 94, 133, 7, 10},
    {-1, kStatic, 0x50020000, "Time scale:", 7, 133, 47, 8},
    {-1, kStatic, 0x5002000C, nullptr, 5, 24, 101, 9},
    {31, "CustEdit", 0x50010000, "", 58, 149, 35, 10},
    {32, "SpinnerControl", 0x50000000, "", 94, 149, 7, 10},
    {-1, kStatic, 0x50020000, "Loop Time:", 7, 149, 47, 8},
    {33, "CustEdit", 0x50010000, "", 58, 165, 35, 10},
    {34, "SpinnerControl", 0x50000000, "", 94, 165, 7, 10},
    {-1, kStatic, 0x50020000, "Subdivisions:", 7, 165, 47, 8},
    {35, "CustEdit", 0x50010000, "", 58, 180, 35, 10},
    {36, "SpinnerControl", 0x50000000, "", 94, 180, 7, 10},
    {-1, kStatic, 0x50020000, "Philips A:", 7, 180, 47, 8},
};

// Loads the page afresh for each test. A failed load is recorded with its error but does not stop
// the caller, which then gets a template that may be empty or half filled; tests that index
// controls must check the count first.
DialogTemplate page() {
    DialogTemplate t;
    std::string error;
    EXPECT_TRUE(LoadDialogTemplate(ModuleHandle(), 102, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), t, error))
        << error;
    return t;
}

TEST(DialogTemplate, IsAChildPageOf108By198UnitsInEightPointMsSansSerif) {
    DialogTemplate t = page();
    // The 0x40 bit in this style is DS_SETFONT, without which the loader would leave pointSize at
    // 0 and font empty, and the last two checks would fail.
    EXPECT_EQ(t.style, 0x50000040u);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, 108);
    EXPECT_EQ(t.cy, 198);
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.windowClass, "");
    EXPECT_EQ(t.caption, "");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.font, "MS Sans Serif");
}

TEST(DialogTemplate, HoldsTheTwentyNineControlsInOrder) {
    DialogTemplate t = page();
    // Has to be an ASSERT: with fewer controls the loop would index past the end of the vector.
    ASSERT_EQ(t.controls.size(), 29u);
    for (std::size_t i = 0; i < 29; ++i) {
        const Row& want = kControls[i];
        const DialogControl& got = t.controls[i];
        // Counts from 1, so a failure in "control 20" belongs to kControls[19].
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_EQ(got.id, want.id);
        // One side is a std::string, so this compares characters, not pointers.
        EXPECT_EQ(got.classId, want.classId);
        EXPECT_EQ(got.style, want.style) << std::hex << got.style;
        // A null must not reach the comparison with a std::string; those two rows get their text
        // checked in the next test.
        if (want.text) {
            EXPECT_EQ(got.text, want.text);
        }
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}

TEST(DialogTemplate, CaptionNamesTheBuildOnItsFirstLineAndTheAddressIsOneLine) {
    DialogTemplate t = page();
    ASSERT_EQ(t.controls.size(), 29u);
    const std::string caption = t.controls[0].text;
    const std::size_t lineBreak = caption.find('\n');
    // Stops here when there is no break, since npos + 1 wraps to 0 and the checks below would then
    // look at the whole caption as its second line.
    ASSERT_NE(lineBreak, std::string::npos) << "two lines";
    // The break itself is left out: with "Pelagon v0.9" in front, lineBreak is 12 and substr takes
    // characters 0 to 11.
    EXPECT_EQ(caption.substr(0, lineBreak), kCaption);
    EXPECT_FALSE(caption.substr(lineBreak + 1).empty());
    // No second break may follow, so the caption has exactly two lines.
    EXPECT_EQ(caption.find('\n', lineBreak + 1), std::string::npos);
    // Index 19 is the other row with a null text in kControls, the static at 5, 24; inserting or
    // removing a control before it shifts this index.
    const std::string address = t.controls[19].text;
    EXPECT_FALSE(address.empty());
    EXPECT_EQ(address.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace pelagon::test
