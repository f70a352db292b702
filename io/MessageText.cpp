#include "io/MessageText.h"

#include <cstdio>

namespace pelagon::io {
namespace {

// Appends c to out, a control character as \xHH.
void append(std::string& out, char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(u));
        out += escape;
    } else {
        out += c;
    }
}

}  // namespace

std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) append(out, c);
    return out;
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
#if defined(_WIN32)
        if (c == '"') out += '\\';
#else
        if (c == '"' || c == '\\') out += '\\';
#endif
        append(out, c);
    }
    out += '"';
    return out;
}

std::string excerpt(std::string_view text) {
    // A text only a little longer is shown whole: the note would be as long.
    if (text.size() <= kExcerptBytes + 16) return oneLine(text);
    std::size_t cut = kExcerptBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return oneLine(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes, cut)";
}

}  // namespace pelagon::io
