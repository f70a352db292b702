// Stand-ins for the host's custom controls. They draw like the host's: a sunken
// white field showing the window text, and a pair of arrow buttons. Both paint
// on WM_PAINT and into a given device context on WM_PRINTCLIENT, so a page can
// be drawn off screen as well. They take no input.
#include "sdk/win/CustomControls.h"

namespace {

constexpr const char* kEditClass = "CustEdit";
constexpr const char* kSpinnerClass = "SpinnerControl";

// Extra window bytes: the font the dialog set (WM_SETFONT).
constexpr int kFontSlot = 0;

// Null until WM_SETFONT arrives. The window keeps the handle but never deletes the font.
HFONT fontOf(HWND window) { return reinterpret_cast<HFONT>(GetWindowLongPtrA(window, kFontSlot)); }

void paintEdit(HWND window, HDC dc) {
    RECT r;
    GetClientRect(window, &r);
    // BF_ADJUST shrinks r to the area inside the edge, so the fill below doesn't cover the border.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    char text[256];
    // Text beyond 255 characters is cut to leave room for the terminator; empty text leaves just
    // the blank field.
    int n = GetWindowTextA(window, text, sizeof text);
    if (n <= 0) return;
    HGDIOBJ oldFont = fontOf(window) ? SelectObject(dc, fontOf(window)) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    r.left += 2;
    DrawTextA(dc, text, n, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // For WM_PRINTCLIENT the device context belongs to the sender, so its font is put back.
    if (oldFont) SelectObject(dc, oldFont);
}

void paintSpinner(HWND window, HDC dc) {
    RECT r;
    GetClientRect(window, &r);
    RECT up = r;
    RECT down = r;
    // With an odd height the lower button takes the spare row: 21 splits into 10 and 11.
    up.bottom = r.top + (r.bottom - r.top) / 2;
    down.top = up.bottom;
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN);
}

LRESULT CALLBACK controlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             void (*paint)(HWND, HDC)) {
    switch (message) {
        case WM_SETFONT:
            SetWindowLongPtrA(window, kFontSlot, static_cast<LONG_PTR>(wParam));
            if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return static_cast<LRESULT>(GetWindowLongPtrA(window, kFontSlot));
        case WM_SETTEXT: {
            // The default procedure stores the text first, so the repaint finds the new one.
            LRESULT done = DefWindowProcA(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, TRUE);
            return done;
        }
        case WM_ERASEBKGND:
            // Reports the erase as done, so no background is drawn ahead of the control's own
            // painting, which would flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
            HDC dc = BeginPaint(window, &ps);
            paint(window, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(window, reinterpret_cast<HDC>(wParam));
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return controlProc(window, message, wParam, lParam, paintEdit);
}

LRESULT CALLBACK spinnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return controlProc(window, message, wParam, lParam, paintSpinner);
}

HINSTANCE sdkModule() {
    HMODULE module = nullptr;
    // Looking the module up by an address inside it finds the library that holds this code, not
    // the program that loaded it. The reference count is left alone, so no FreeLibrary is due.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&editProc), &module);
    return module;
}

bool registerClass(HINSTANCE module, const char* name, WNDPROC proc) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    // A class that is already registered counts as success, so repeated calls succeed.
    if (GetClassInfoExA(module, name, &existing)) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // CS_GLOBALCLASS lets dialogs of other modules in the process create these controls by name.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    // Reserves the slot that fontOf reads; Windows zeroes it for a new window.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = module;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) != 0;
}

}  // namespace

BOOL RegisterCustomControlClasses() {
    HINSTANCE module = sdkModule();
    // Both registrations are attempted before the results are combined, so a failed edit class
    // doesn't keep the spinner class from registering.
    bool edit = registerClass(module, kEditClass, editProc);
    bool spinner = registerClass(module, kSpinnerClass, spinnerProc);
    return edit && spinner ? TRUE : FALSE;
}
