// The picture that "pelagon rollout --png" saved (rollout.png in the working
// folder): the page at its size in dialog units, with its labels and values
// drawn where dialog 102 places them. Sizes come from the dialog font's metrics
// as the dialog manager computes them, not from the program that drew the page.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "tests/windows/DialogTemplate.h"
#include "tests/windows/PngPicture.h"
#include "tests/windows/WindowsModule.h"

namespace pelagon::test {
namespace {

// Dialog base units of 8-point "MS Sans Serif": the average width of the
// alphabet and the font's height, in pixels.
struct BaseUnits {
    int cx = 0;
    int cy = 0;
};

class DialogFont {
public:
    DialogFont() {
        dc = CreateCompatibleDC(nullptr);
        font = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
        old = SelectObject(dc, font);
    }
    ~DialogFont() {
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    BaseUnits units() const {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        SIZE size;
        GetTextExtentPoint32A(dc, alphabet, 52, &size);
        return BaseUnits{(size.cx / 26 + 1) / 2, tm.tmHeight};
    }
    int width(const std::string& text) const {
        SIZE size;
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

private:
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};

Box toPixels(const BaseUnits& u, int x, int y, int cx, int cy) {
    return Box{MulDiv(x, u.cx, 4), MulDiv(y, u.cy, 8), MulDiv(x, u.cx, 4) + MulDiv(cx, u.cx, 4),
               MulDiv(y, u.cy, 8) + MulDiv(cy, u.cy, 8)};
}

bool isInk(const std::uint8_t* p) { return p[0] + p[1] + p[2] < 3 * 96; }

// The smallest box around the ink inside box; empty (left >= right) if none.
Box inkIn(const Picture& picture, const Box& box) {
    Box ink{box.right, box.bottom, box.left, box.top};
    for (int y = box.top; y < box.bottom && y < picture.height; ++y) {
        for (int x = box.left; x < box.right && x < picture.width; ++x) {
            if (!isInk(picture.at(x, y))) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    return ink;
}

class RolloutPicture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(DecodePng("rollout.png", picture, error)) << error;
        ASSERT_TRUE(LoadDialogTemplate(ModuleHandle(), 102, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), page, error))
            << error;
        units = font.units();
        ASSERT_GT(units.cx, 0);
        ASSERT_GT(units.cy, 0);
    }
    Picture picture;
    DialogTemplate page;
    DialogFont font;
    BaseUnits units;
};

TEST_F(RolloutPicture, HoldsThePageAtItsSize) {
    EXPECT_EQ(picture.width, MulDiv(page.cx, units.cx, 4)) << "108 units wide";
    EXPECT_EQ(picture.height, MulDiv(page.cy, units.cy, 8)) << "198 units high";
    // The page's own colour fills what no control covers: the right margin and
    // the gap between the wind speed and the random seed rows.
    const DWORD face = GetSysColor(COLOR_3DFACE);
    for (const Box& empty : {toPixels(units, 102, 35, 6, 160), toPixels(units, 7, 100, 94, 15)}) {
        for (int y = empty.top; y < empty.bottom; ++y) {
            for (int x = empty.left; x < empty.right && x < picture.width; ++x) {
                const std::uint8_t* p = picture.at(x, y);
                ASSERT_EQ(RGB(p[0], p[1], p[2]), face) << "at " << x << ", " << y;
            }
        }
    }
}

TEST_F(RolloutPicture, EveryLabelIsDrawnWhereThePagePlacesIt) {
    int labels = 0;
    for (const DialogControl& c : page.controls) {
        if (c.classId != "#130") continue;
        ++labels;
        SCOPED_TRACE(c.text);
        // Text is drawn from the top of the box, one font height a line; below
        // it the box may overlap the next control (the caption the address).
        Box box = toPixels(units, c.x, c.y, c.cx, c.cy);
        const int lines = 1 + static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
        box.bottom = std::min(box.bottom, box.top + lines * units.cy);
        const Box ink = inkIn(picture, box);
        ASSERT_LT(ink.left, ink.right) << "no text drawn";
        // The ink of the widest line spans its advance width less the side
        // bearings of its first and last glyphs.
        int widest = 0;
        for (std::size_t from = 0; from <= c.text.size();) {
            std::size_t end = std::min(c.text.find('\n', from), c.text.size());
            widest = std::max(widest, font.width(c.text.substr(from, end - from)));
            from = end + 1;
        }
        EXPECT_LE(ink.right - ink.left, widest + 1) << "no more than the text";
        EXPECT_GE(ink.right - ink.left, widest - 10) << "the whole text, not a part of it";
        if ((c.style & SS_TYPEMASK) == SS_CENTER) {
            const int middle = (box.left + box.right) / 2;
            EXPECT_NEAR((ink.left + ink.right) / 2, middle, 2) << "centred";
        } else {
            EXPECT_LE(ink.left - box.left, 2) << "left-aligned";
        }
        if (c.text.find('\n') != std::string::npos) {
            EXPECT_GE(ink.bottom - ink.top, units.cy + 4) << "two lines";
        }
    }
    EXPECT_EQ(labels, 11);
}

TEST_F(RolloutPicture, EditFieldsShowTheirValuesAndSpinnersTheirArrows) {
    const DWORD window = GetSysColor(COLOR_WINDOW);
    for (const DialogControl& c : page.controls) {
        if (c.classId != "CustEdit" && c.classId != "SpinnerControl") continue;
        SCOPED_TRACE(c.classId + " " + std::to_string(c.id));
        const Box box = toPixels(units, c.x, c.y, c.cx, c.cy);
        const Box ink = inkIn(picture, Box{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2});
        EXPECT_LT(ink.left, ink.right) << (c.classId == "CustEdit" ? "a value" : "an arrow");
        if (c.classId == "CustEdit") {
            const std::uint8_t* p = picture.at(box.right - 3, (box.top + box.bottom) / 2);
            EXPECT_EQ(RGB(p[0], p[1], p[2]), window) << "the field's background";
        }
    }
}

}  // namespace
}  // namespace pelagon::test
