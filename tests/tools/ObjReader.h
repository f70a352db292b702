// A strict reader of the OBJ files the tools write, for tests: every line is a
// comment or exactly "v x y z", "vt u v w", "f a b c" or "f a/t b/u c/v",
// numbers separated by single spaces, with nothing after them.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelagon::testing {

struct ObjContents {
    std::vector<std::string> comments;
    std::vector<float> v, vt;        // three per line
    std::vector<std::uint64_t> f;    // three 1-based indices per line
    std::vector<std::uint64_t> ft;   // the texture indices of the corners that have them
    std::vector<char> order;         // 'v', 't' or 'f' per line, in file order
    std::string error;               // the first line that does not parse
};

inline ObjContents readObj(std::string_view text) {
    ObjContents out;
    std::size_t lineNumber = 0;
    while (!text.empty() && out.error.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            out.error = "line " + std::to_string(lineNumber + 1) + ": no final newline";
            break;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++lineNumber;
        auto fail = [&] { out.error = "line " + std::to_string(lineNumber) + ": " + std::string(line); };
        if (!line.empty() && line[0] == '#') {
            out.comments.emplace_back(line);
            continue;
        }
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            fail();
            break;
        }
        std::string_view keyword = line.substr(0, space);
        std::string_view rest = line.substr(space + 1);
        for (int k = 0; k < 3; ++k) {
            std::size_t stop = k < 2 ? rest.find(' ') : rest.size();
            if (stop == std::string_view::npos || stop == 0) {
                fail();
                break;
            }
            const char* first = rest.data();
            const char* last = rest.data() + stop;
            bool ok = false;
            if (keyword == "f") {
                std::uint64_t index = 0;
                auto r = std::from_chars(first, last, index);
                ok = r.ec == std::errc() && index >= 1;
                out.f.push_back(index);
                if (ok && r.ptr != last && *r.ptr == '/') {
                    std::uint64_t texture = 0;
                    r = std::from_chars(r.ptr + 1, last, texture);
                    ok = r.ec == std::errc() && texture >= 1;
                    out.ft.push_back(texture);
                }
                ok = ok && r.ptr == last;
            } else if (keyword == "v" || keyword == "vt") {
                float value = 0;
                auto r = std::from_chars(first, last, value);
                ok = r.ec == std::errc() && r.ptr == last;
                (keyword == "v" ? out.v : out.vt).push_back(value);
            }
            if (!ok) {
                fail();
                break;
            }
            rest.remove_prefix(k < 2 ? stop + 1 : stop);
        }
        if (out.error.empty()) out.order.push_back(keyword == "vt" ? 't' : keyword[0]);
    }
    return out;
}

}  // namespace pelagon::testing
