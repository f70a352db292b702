// The texture coordinates of the bake's OBJ files (the frames' and ocean.obj),
// chosen with --uv:
//   maps    vertex (a, b), a along X and b along Z, at u = (a + 0.5) / N,
//           v = 1 - (b + 0.5) / N: the centre of its own texel of the maps as
//           DCCs read an image (u to the right, v up from the bottom row, the
//           file's first row at the top, repeating), so a map sampled at a
//           vertex's (u, v) gives that vertex's value. The last row and column
//           (a or b = N) lie one patch on and fall on texel 0 through the repeat.
//           Faces "f v/vt v/vt v/vt", the texture vertex of the vertex's index;
//           the degenerate faces (two corners on one vertex) are left out.
//   object  the plug-in's own texture vertices, with the same faces
//   none    the file pelagon mesh writes: faces without texture vertices
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Point.h"
#include "tools/formats/ObjWriter.h"

namespace pelagon::bake {

enum class UvMode { Maps, Object, None };

struct UvModeName {
    UvMode mode;
    const char* name;
};
inline constexpr UvModeName kUvModes[] = {{UvMode::Maps, "maps"}, {UvMode::Object, "object"}, {UvMode::None, "none"}};

// Reads "maps", "object" or "none"; the error otherwise.
std::optional<std::string> parseUvMode(std::string_view text, UvMode& mode);
const char* uvModeName(UvMode mode);

// The maps' texture vertices of an N x N grid (N a power of two), one per
// vertex in mesh order, vertex (a, b) at index a + b * (N + 1). Each is exact:
// u = (a + 0.5f) / N and v = 1 - (b + 0.5f) / N round nothing in float.
std::vector<UVVert> mapTextureVertices(int gridCells);

// How the OBJ writer writes a mesh in this mode; mapVertices are the maps'
// texture vertices (used by Maps only).
formats::ObjTexturing objTexturing(UvMode mode, const std::vector<UVVert>& mapVertices);

}  // namespace pelagon::bake
