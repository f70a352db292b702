// The maps of one frame as images: which channels hold what, and how PNG's
// 16-bit codes stand for the values.
//
//   displacement  R, G, B = X displacement, height (Y), Z displacement, object units
//   normal        R, G, B = X, Y, Z of the unit normal, object space (Y up)
//   foam          Y (EXR) or grey (PNG) = foam, 0 ... 1
//
// EXR keeps the values (float or half). PNG stores 16-bit codes (SampleCodes.h)
// whose offset and range are in the file's text chunks and in the sidecar:
// displacement -S and 2S for the bake's scale S, normal -1 and 2, foam 0 and 1.
// Each image is N x N, texel column i = cell i along X, row j (from the top) =
// cell j along Z.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/bake/job/BakeOutputs.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/surface/SampleCodes.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::bake {

surface::PngEncoding pngEncoding(MapKind kind, float displacementScale);

// What every image of a frame says about itself, besides its map.
struct ImageLabels {
    std::string software;  // "pelagon 1.0.0"
    int frame = 0;
    int ticks = 0;
    double fps = 30.0;
};

formats::ExrImage exrOfMap(MapKind kind, const surface::SurfaceFields& fields, const surface::SurfaceMaps& maps,
                           formats::ExrPixel pixel, formats::ExrCompression compression,
                           const ImageLabels& labels);
// The map as 16-bit codes in image, whose sample buffer is kept from one frame
// to the next; the bake's PNG files are filtered Up and deflated in runs.
void pngOfMap(MapKind kind, const surface::SurfaceFields& fields, const surface::SurfaceMaps& maps,
              const surface::PngEncoding& encoding, const ImageLabels& labels, formats::PngImage& image);

}  // namespace pelagon::bake
