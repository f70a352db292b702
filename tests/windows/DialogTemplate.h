// A dialog template resource read field by field (the classic and the extended
// layout), so that tests can compare it with what the page must hold.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelagon::test {

struct DialogControl {
    int id;               // -1 for 0xFFFF
    std::string classId;  // a class name, or "#130" for a predefined ordinal
    std::uint32_t style;
    std::string text;
    int x, y, cx, cy;
};

struct DialogTemplate {
    bool extended = false;
    std::uint32_t style = 0;
    std::string menu, windowClass, caption;  // "" when absent
    int x = 0, y = 0, cx = 0, cy = 0;
    int pointSize = 0;
    std::string font;
    std::vector<DialogControl> controls;
};

// Reads template `id` of module under language. False with error when it is
// missing or malformed.
bool LoadDialogTemplate(HMODULE module, int id, WORD language, DialogTemplate& out, std::string& error);

}  // namespace pelagon::test
