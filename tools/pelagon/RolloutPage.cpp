/*
 * Rebuilds a rollout page as real windows and reads its pixels back from the screen.
 * CaptureRolloutPage makes a bare frame, creates the plug-in's dialog inside it, fills the edit
 * boxes with SpinnerText, shows both windows and lets them paint, then copies the screen area into
 * an RGB image. The steps depend on their order, because the copy sees only what has already been
 * drawn on the display. The windows live just for the duration of one capture.
 */
#include "tools/pelagon/RolloutPage.h"

#include <windows.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pelagon::tool {
namespace {

// TRUE for WM_INITDIALOG lets the system set the initial focus; FALSE leaves every other message
// to the default dialog handling.
INT_PTR CALLBACK pageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

const char* const kFrameClass = "PelagonRolloutFrame";

// A class name can be registered only once per module, so an existing registration counts as
// success and a second capture in the same process works.
bool registerFrameClass() {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(GetModuleHandleA(nullptr), kFrameClass, &existing)) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    wc.lpszClassName = kFrameClass;
    return RegisterClassExA(&wc) != 0;
}

// Handles what is queued, for a while, so every window has painted itself.
void settle() {
    // Does not stop at the first empty queue: the 20 pauses of 10 ms add up to at least about 200
    // ms, in which late paint messages can still arrive.
    for (int round = 0; round < 20; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

std::string systemError(const char* what) { return std::string(what) + " (error " + std::to_string(GetLastError()) + ")"; }

// Owns the two windows of the page.
struct Windows {
    HWND frame = nullptr;
    HWND page = nullptr;
    // The page goes first. Destroying the frame would take the page with it and leave a dead
    // handle for the second call. Null handles are skipped, so this also serves a half-finished
    // setup.
    ~Windows() {
        if (page) DestroyWindow(page);
        if (frame) DestroyWindow(frame);
    }
};

}  // namespace

// Integer types round halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Other types get the
// shortest plain decimal that reads back to the same float, with at least one decimal: 0.1f gives
// 0.1 and 3 gives 3.0.
std::string SpinnerText(EditSpinnerType type, float value) {
    char text[64];
    if (type == EDITTYPE_INT || type == EDITTYPE_POS_INT) {
        std::snprintf(text, sizeof text, "%ld", std::lround(value));
        return text;
    }
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string s(text, result.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// Returns false with error set on failure; image is changed only once the screen copy has
// succeeded.
bool CaptureRolloutPage(IParamMap& map, RolloutImage& image, std::string& error) {
    if (!registerFrameClass()) {
        error = systemError("cannot register the window class of the page's frame");
        return false;
    }
    Windows w;
    // The frame is sized to the page once the page exists.
    w.frame = CreateWindowExA(WS_EX_TOOLWINDOW, kFrameClass, map.Title(), WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1, 1,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w.frame) {
        error = systemError("cannot create a window (is there a display?)");
        return false;
    }
    // The template is looked up in the map's own module, not in this program, since the dialog is
    // the plug-in's resource.
    w.page = CreateDialogParamA(map.Instance(), MAKEINTRESOURCEA(map.DialogId()), w.frame, pageProc, 0);
    if (!w.page) {
        error = systemError(("cannot create the page from dialog " + std::to_string(map.DialogId())).c_str());
        return false;
    }
    for (int r = 0; r < map.NumRows(); ++r) {
        const ParamUIDesc& row = map.Row(r);
        // A row pairs two controls: the value is looked up by the spinner's id, the text goes to
        // the edit box's id.
        SetDlgItemTextA(w.page, row.idEdit, SpinnerText(row.spinType, map.GetSpinnerValue(row.idSpin)).c_str());
    }

    RECT pageRect;
    GetWindowRect(w.page, &pageRect);
    const int width = pageRect.right - pageRect.left;
    const int height = pageRect.bottom - pageRect.top;
    // Topmost, because the pixels are read from the screen and a window lying above would end up
    // in the picture.
    SetWindowPos(w.frame, HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW);
    // SWP_NOSIZE makes the zero width and height ignored, so the page keeps the size just
    // measured.
    SetWindowPos(w.page, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    UpdateWindow(w.frame);
    RedrawWindow(w.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    settle();

    // Read the page back from the screen, where it sits at the origin.
    POINT origin{0, 0};
    // The copy reads from the screen's device context, which needs screen coordinates.
    ClientToScreen(w.page, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    // At 4 bytes a pixel the rows need no padding, so one running index can walk the whole bitmap.
    // With 3 bytes, a row of 101 pixels would be padded from 303 to 304.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
        // GDI may batch its drawing, so it is flushed before the bitmap's memory is read directly.
        GdiFlush();
        if (copied) {
            image.width = width;
            image.height = height;
            image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
            const auto* bgra = static_cast<const std::uint8_t*>(bits);
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
                // Swaps blue, green, red into red, green, blue and drops the fourth byte: pixel 2
                // is read from bytes 8 to 10 and stored in bytes 6 to 8.
                image.rgb[3 * i] = bgra[4 * i + 2];
                image.rgb[3 * i + 1] = bgra[4 * i + 1];
                image.rgb[3 * i + 2] = bgra[4 * i];
            }
        }
        // A bitmap must not be deleted while selected, so the old one is put back first. Deleting
        // it also frees bits, which is why the pixels were copied out above.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!copied) {
        error = systemError("cannot read the page back from the display");
        return false;
    }
    return true;
}

}  // namespace pelagon::tool
