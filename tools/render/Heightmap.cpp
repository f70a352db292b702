/*
 * Two passes over the grid: the first finds the height span, the second codes each pixel against
 * it, so codes from different frames compare only after decoding.
 */
#include "tools/render/Heightmap.h"

#include <algorithm>
#include <limits>

#include "tools/formats/FloatText.h"
#include "tools/surface/SampleCodes.h"

namespace pelagon::render {

formats::PngImage heightmapImage(const surface::SurfaceFields& fields, int tiles, const std::string& software) {
    const int n = fields.n;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // With the running value as first argument, a NaN height fails the comparison and
            // leaves the span alone.
            low = std::min(low, fields.height(i, j));
            high = std::max(high, fields.height(i, j));
        }
    }
    // Heights -2 to 6 give offset -2 and range 8, so height 2 becomes code 32768. A flat sea takes
    // range 1, avoiding 0 / 0, and codes as 0.
    surface::PngEncoding encoding{low, high > low ? high - low : 1.0f};
    formats::PngImage image;
    image.width = image.height = n * tiles;
    image.channels = 1;
    image.bitDepth = 16;
    image.linear = true;
    image.samples16.resize(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The modulo repeats the grid: with n = 4, pixel x = 5 reads cell 1.
            image.samples16[std::size_t(x) + std::size_t(y) * std::size_t(image.width)] =
                surface::encodeSample(fields.height(x % n, y % n), encoding);
        }
    }
    image.text = {
        {"Software", software},
        {"pelagon:map", "height"},
        {"pelagon:contents", "grey: height (Y) of the grid point, in object units"},
        {"pelagon:offset", formats::formatShortest(encoding.offset)},
        {"pelagon:range", formats::formatShortest(encoding.range)},
        {"pelagon:decode", surface::kDecodeRule},
    };
    return image;
}

}  // namespace pelagon::render
