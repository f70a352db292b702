/*
 * Reads an OBJ file line by line, appending the three numbers of each v or vt line to a flat list
 * and keeping the other lines verbatim; the first malformed coordinate line ends the reading with
 * its line number.
 */
#include "tests/windows/ObjFile.h"

#include <charconv>
#include <fstream>

namespace pelagon::test {
namespace {

bool parseFloats(const std::string& line, std::size_t from, std::vector<float>& out) {
    const char* p = line.data() + from;
    const char* end = line.data() + line.size();
    for (int k = 0; k < 3; ++k) {
        while (p < end && *p == ' ') ++p;
        float value = 0.0f;
        // from_chars accepts no leading blanks, hence the skipping above, and ignores the locale.
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc()) return false;
        out.push_back(value);
        p = next;
    }
    // Anything left over fails the line, be it a fourth number or a trailing blank.
    return p == end;
}

}  // namespace

bool ReadObj(const std::string& path, ObjFile& obj, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    for (long n = 1; std::getline(in, line); ++n) {
        bool ok = true;
        if (line.compare(0, 2, "v ") == 0) ok = parseFloats(line, 2, obj.v);
        else if (line.compare(0, 3, "vt ") == 0) ok = parseFloats(line, 3, obj.vt);
        else obj.other.push_back(line);
        if (!ok) {
            error = path + ":" + std::to_string(n) + ": unreadable line";
            return false;
        }
    }
    return true;
}

}  // namespace pelagon::test
