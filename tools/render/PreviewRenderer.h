// A software picture of the ocean: K x K copies of the displaced surface side
// by side, seen in perspective from above one edge, with the sky behind.
//
// The surface is drawn as the triangles of its grid (two per cell, every tile
// from the same fields), depth-tested, and shaded per sample from the normal
// and foam maps, sampled bilinearly with wrapping. Each pixel averages 2 x 2
// samples; the result is sRGB, 8 bits a channel.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::render {

struct PreviewSettings {
    int width = 1024;
    int height = 576;
    int tiles = 1;  // K: copies along X and along Z
    // When set, receives per pixel how many of its samples the surface covers
    // (0 ... 4; the rest show the sky).
    std::vector<std::uint8_t>* coverage = nullptr;
};

// RGB, row 0 at the top, width * height * 3 bytes.
std::vector<std::uint8_t> renderPreview(const surface::SurfaceFields& fields, const surface::SurfaceMaps& maps,
                                        const PreviewSettings& settings);

}  // namespace pelagon::render
