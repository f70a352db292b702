// Wavefront OBJ output of a host mesh.
//
// In mesh order: one "v x y z" line per vertex, one "vt u v w" line per texture
// vertex, one "f a b c" line per face with 1-based vertex indices, or with
// texturing "f a/a b/b c/c", each corner also naming the texture vertex of its
// vertex's index. Degenerate faces (two corners on one vertex) are written
// like any other unless the texturing leaves them out. Floats have 9
// significant digits (as "%.9g" prints them, FloatText.h), which is enough for
// every float to read back to the same bits.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "io/ByteSink.h"
#include "sdk/Mesh.h"

namespace pelagon::formats {

using io::ByteSink;

// Texture coordinates other than the mesh's own.
struct ObjTexturing {
    // Written as the "vt" lines in place of the mesh's texture vertices; null
    // writes the mesh's.
    const UVVert* tVerts = nullptr;
    int numTVerts = 0;
    // Faces as "f a/a b/b c/c". The file then needs a texture vertex for every
    // vertex: the caller gives at least as many as the mesh has vertices.
    bool facesNameTextureVertices = false;
    // Faces two of whose corners name one vertex left out (readers take them
    // for lines); the vertices and the other faces keep their order.
    bool leavesOutDegenerateFaces = false;
};

// Writes mesh to sink. A non-empty comment becomes the first line, "# comment"
// (it must not contain a line break). False as soon as the sink fails.
bool writeObj(ByteSink& sink, const Mesh& mesh, std::string_view comment = {},
              const ObjTexturing& texturing = {});

// What a writer of many meshes keeps from one to the next: its line buffers,
// and the text of the last texture vertices and faces with the bytes they were
// made from. A bake's frames share those (only the vertices move), so the same
// text is handed over again instead of formatted anew; a section whose text
// could exceed kLargestKeptSection bytes is formatted each time.
struct ObjScratch {
    static constexpr std::size_t kLargestKeptSection = std::size_t(64) << 20;
    // Whether a section of that many lines is kept.
    static bool keeps(std::size_t lines);
    struct Section {
        bool valid = false;
        std::vector<char> source;  // the UVVerts or Faces as bytes, then the face style
        std::vector<char> text;
    };
    std::vector<char> lines, capture;
    Section textureVertices, faces;
};

// The same bytes as writeObj above, with what scratch keeps.
bool writeObj(ByteSink& sink, const Mesh& mesh, std::string_view comment, const ObjTexturing& texturing,
              ObjScratch& scratch);

}  // namespace pelagon::formats
