/*
 * Converts between the --uv words and their modes through kUvModes, computes the maps' texture
 * vertices, and chooses what the OBJ writer is given for a mode.
 */
#include "tools/bake/job/ObjTextureCoordinates.h"

#include <cstddef>

#include "tools/cli/OptionParser.h"

namespace pelagon::bake {

std::optional<std::string> parseUvMode(std::string_view text, UvMode& mode) {
    for (const UvModeName& m : kUvModes) {
        // The match is exact, case included; on an error mode keeps the value it had.
        if (text == m.name) {
            mode = m.mode;
            return std::nullopt;
        }
    }
    return "expected maps, object or none, got " + cli::quote(text);
}

const char* uvModeName(UvMode mode) {
    for (const UvModeName& m : kUvModes) {
        if (m.mode == mode) return m.name;
    }
    return "?";
}

std::vector<UVVert> mapTextureVertices(int gridCells) {
    const int w = gridCells + 1;
    const float n = static_cast<float>(gridCells);
    std::vector<UVVert> vertices(std::size_t(w) * std::size_t(w));
    for (int b = 0; b < w; ++b) {
        // With N = 4, row b = 4 gets v = -0.125, which repeats to 0.875, the v of row 0; in the
        // same way a = 4 gets u = 1.125, which repeats to 0.125.
        const float v = 1.0f - (static_cast<float>(b) + 0.5f) / n;
        for (int a = 0; a < w; ++a) {
            UVVert& t = vertices[std::size_t(a) + std::size_t(b) * std::size_t(w)];
            t.x = (static_cast<float>(a) + 0.5f) / n;
            t.y = v;
            t.z = 0.0f;
        }
    }
    return vertices;
}

formats::ObjTexturing objTexturing(UvMode mode, const std::vector<UVVert>& mapVertices) {
    switch (mode) {
        // The writer is handed a pointer into mapVertices, so the vector must outlive the result
        // and not be resized meanwhile.
        case UvMode::Maps: return {mapVertices.data(), static_cast<int>(mapVertices.size()), true, true};
        case UvMode::Object: return {nullptr, 0, true, true};
        case UvMode::None: break;
    }
    return {};
}

}  // namespace pelagon::bake
