// Wavefront OBJ output of a host mesh.
//
// In mesh order: one "v x y z" line per vertex, one "vt u v w" line per texture
// vertex, one "f a b c" line per face with 1-based vertex indices, or with
// texturing "f a/a b/b c/c", each corner also naming the texture vertex of its
// vertex's index. Degenerate faces are written like any other. Floats have 9 significant digits (as "%.9g"
// prints them), which is enough for every float to read back to the same bits.
#pragma once

#include <string_view>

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
};

// Writes mesh to sink. A non-empty comment becomes the first line, "# comment"
// (it must not contain a line break). False as soon as the sink fails.
bool writeObj(ByteSink& sink, const Mesh& mesh, std::string_view comment = {},
              const ObjTexturing& texturing = {});

}  // namespace pelagon::formats
