/*
 * Turns the bytes of a dialog resource into a DialogTemplate. LoadDialogTemplate finds the
 * resource, then pulls header, optional font and controls through a Reader, whose offset moves on
 * with each successful read. No field's position is stored, so the reads must keep the exact order
 * of the layout. The first read that fails ends the load with an error, and out keeps what was
 * filled in before it.
 */
#include "tests/windows/DialogTemplate.h"

#include <cstring>

namespace pelagon::test {
namespace {

class Reader {
public:
    Reader(const unsigned char* d, std::size_t n) : data(d), size(n) {}

    bool word(std::uint16_t& v) { return take(&v, 2); }
    bool dword(std::uint32_t& v) { return take(&v, 4); }
    bool shortValue(int& v) {
        // Reading through a signed 16-bit value keeps the sign: bytes FF FF give -1, not 65535.
        std::int16_t s = 0;
        if (!take(&s, 2)) return false;
        v = s;
        return true;
    }
    // A NUL-terminated UTF-16 text (ASCII expected), as 8-bit characters.
    bool text(std::string& s) {
        s.clear();
        // Running out of data before the NUL ends the loop and counts as failure.
        for (std::uint16_t c = 0; word(c);) {
            if (c == 0) return true;
            s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return false;
    }
    // 0x0000: none; 0xFFFF + ordinal: "#n"; else a text.
    bool nameOrOrdinal(std::string& s) {
        std::uint16_t first = 0;
        if (!word(first)) return false;
        if (first == 0) {
            s.clear();
            return true;
        }
        if (first == 0xFFFF) {
            std::uint16_t ordinal = 0;
            if (!word(ordinal)) return false;
            s = "#" + std::to_string(ordinal);
            return true;
        }
        // The word just read was the text's first character, so step back and let text() read it
        // again: for "CustEdit" it was 0x0043, the C.
        at -= 2;
        return text(s);
    }
    // Rounds up to a multiple of 4 from the start of the data: 26 becomes 28, and 28 stays.
    void alignToDword() { at = (at + 3) & ~static_cast<std::size_t>(3); }
    bool skip(std::size_t n) {
        if (n > size - at) return false;
        at += n;
        return true;
    }

private:
    bool take(void* out, std::size_t n) {
        // alignToDword can move the offset past the end, so that is tested first; the unsigned
        // subtraction would wrap otherwise. A failed read leaves the offset where it was.
        if (at > size || size - at < n) return false;
        std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

}  // namespace

bool LoadDialogTemplate(HMODULE module, int id, WORD language, DialogTemplate& out, std::string& error) {
    HRSRC found = FindResourceExA(module, RT_DIALOG, MAKEINTRESOURCEA(id), language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        error = "dialog " + std::to_string(id) + " not found";
        return false;
    }
    Reader r(static_cast<const unsigned char*>(bytes), SizeofResource(module, found));
    auto fail = [&](const char* what) {
        error = std::string("dialog template: ") + what;
        return false;
    };

    std::uint16_t version = 0, signature = 0;
    if (!r.word(version) || !r.word(signature)) return fail("too short");
    out.extended = version == 1 && signature == 0xFFFF;
    std::uint32_t exStyle = 0, helpId = 0;
    if (out.extended) {
        if (!r.dword(helpId) || !r.dword(exStyle) || !r.dword(out.style)) return fail("bad header");
    } else {
        // Without the extended mark, the four bytes just read are already the style, so reading
        // starts again at offset 0.
        r = Reader(static_cast<const unsigned char*>(bytes), SizeofResource(module, found));
        if (!r.dword(out.style) || !r.dword(exStyle)) return fail("bad header");
    }
    std::uint16_t count = 0;
    if (!r.word(count) || !r.shortValue(out.x) || !r.shortValue(out.y) || !r.shortValue(out.cx) ||
        !r.shortValue(out.cy))
        return fail("bad header");
    if (!r.nameOrOrdinal(out.menu) || !r.nameOrOrdinal(out.windowClass) || !r.text(out.caption))
        return fail("bad menu, class or caption");
    // The font fields are present only with this style bit; reading them without it would consume
    // the first control's bytes.
    if (out.style & DS_SETFONT) {
        std::uint16_t points = 0;
        if (!r.word(points)) return fail("bad font");
        out.pointSize = points;
        if (out.extended && !r.skip(4)) return fail("bad font");  // weight, italic, charset
        if (!r.text(out.font)) return fail("bad font name");
    }

    out.controls.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        r.alignToDword();
        DialogControl c{};
        std::uint32_t controlHelp = 0, controlEx = 0, controlId = 0;
        if (out.extended) {
            if (!r.dword(controlHelp) || !r.dword(controlEx) || !r.dword(c.style)) return fail("bad control");
        } else {
            if (!r.dword(c.style) || !r.dword(controlEx)) return fail("bad control");
        }
        if (!r.shortValue(c.x) || !r.shortValue(c.y) || !r.shortValue(c.cx) || !r.shortValue(c.cy))
            return fail("bad control position");
        if (out.extended) {
            if (!r.dword(controlId)) return fail("bad control id");
        } else {
            std::uint16_t shortId = 0;
            if (!r.word(shortId)) return fail("bad control id");
            controlId = shortId;
        }
        // A classic id is widened from 16 bits, so its 0xFFFF arrives as 0x0000FFFF; both forms
        // become -1.
        c.id = (controlId == 0xFFFF || controlId == 0xFFFFFFFF) ? -1 : static_cast<int>(controlId);
        if (!r.nameOrOrdinal(c.classId) || !r.nameOrOrdinal(c.text)) return fail("bad control class or text");
        std::uint16_t extra = 0;
        if (!r.word(extra) || !r.skip(extra)) return fail("bad control data");
        out.controls.push_back(c);
    }
    return true;
}

}  // namespace pelagon::test
