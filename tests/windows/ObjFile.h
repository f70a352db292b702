// An OBJ file of the program as the comparisons read it: the vertex and texture
// vertex coordinates, three a line, and every other line as text.
#pragma once

#include <string>
#include <vector>

namespace pelagon::test {

struct ObjFile {
    std::vector<float> v, vt;        // three per line
    std::vector<std::string> other;  // faces, comments and the rest, in order
};

// False with a one-line error when the file cannot be read or a v or vt line
// is not three numbers.
bool ReadObj(const std::string& path, ObjFile& obj, std::string& error);

}  // namespace pelagon::test
