// Wavefront OBJ output of a host mesh.
//
// In mesh order: one "v x y z" line per vertex, one "vt u v w" line per texture
// vertex, one "f a b c" line per face with 1-based vertex indices. Degenerate
// faces are written like any other. Floats have 9 significant digits (as "%.9g"
// prints them), which is enough for every float to read back to the same bits.
#pragma once

#include <string_view>

#include "io/ByteSink.h"
#include "sdk/Mesh.h"

namespace pelagon::formats {

using io::ByteSink;

// Writes mesh to sink. A non-empty comment becomes the first line, "# comment"
// (it must not contain a line break). False as soon as the sink fails.
bool writeObj(ByteSink& sink, const Mesh& mesh, std::string_view comment = {});

}  // namespace pelagon::formats
