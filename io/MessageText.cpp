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
        if (c == '"' || c == '\\') out += '\\';
        append(out, c);
    }
    out += '"';
    return out;
}

}  // namespace pelagon::io
