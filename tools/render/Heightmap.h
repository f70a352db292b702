// The surface's height as a grey 16-bit image: one pixel per grid cell, K x K
// copies side by side (column i = cell i mod N along X, row j = cell j mod N
// along Z). The codes span the frame's lowest to highest height, so that
// height = offset + code / 65535 * range, with offset and range recorded in the
// file's text chunks.
#pragma once

#include <string>

#include "tools/formats/PngWriter.h"
#include "tools/surface/SurfaceFields.h"

namespace pelagon::render {

formats::PngImage heightmapImage(const surface::SurfaceFields& fields, int tiles, const std::string& software);

}  // namespace pelagon::render
