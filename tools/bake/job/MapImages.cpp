/*
 * Describes one map of a frame as an image for the EXR or PNG writer. Both builders find the map's
 * floats through mapData and take the channel count and contents text from mapRow, so the two
 * formats agree on them. The EXR image refers to the floats where they lie, while the PNG image
 * receives its own 16-bit codes, made with the encoding the caller passes in.
 */
#include "tools/bake/job/MapImages.h"

#include <algorithm>
#include <cmath>

#include "tools/formats/FloatText.h"

namespace pelagon::bake {

surface::PngEncoding pngEncoding(MapKind kind, float displacementScale) {
    switch (kind) {
        // A scale of 1.5 gives offset -1.5 and range 3, so the codes span -1.5 ... 1.5.
        case MapKind::Displacement: return {-displacementScale, 2.0f * displacementScale};
        case MapKind::Normal: return {-1.0f, 2.0f};
        case MapKind::Foam: return {0.0f, 1.0f};
    }
    return {};
}

namespace {

const float* mapData(MapKind kind, const surface::SurfaceFields& fields, const surface::SurfaceMaps& maps) {
    switch (kind) {
        case MapKind::Displacement: return fields.displacement.data();
        case MapKind::Normal: return maps.normal.data();
        case MapKind::Foam: return maps.foam.data();
    }
    return nullptr;
}

}  // namespace

formats::ExrImage exrOfMap(MapKind kind, const surface::SurfaceFields& fields, const surface::SurfaceMaps& maps,
                           formats::ExrPixel pixel, formats::ExrCompression compression,
                           const ImageLabels& labels) {
    formats::ExrImage image;
    image.width = image.height = fields.n;
    image.pixel = pixel;
    image.compression = compression;
    const float* data = mapData(kind, fields, maps);
    if (mapRow(kind).channels == 1) {
        image.channels.push_back({"Y", data, 1});
    } else {
        // The three components of a texel lie side by side, so each channel starts one float later
        // and steps by 3: the G of texel 2 is data[7]. No length goes with the pointer, so fields
        // and maps must stay alive and unchanged until the image has been used.
        image.channels.push_back({"R", data, 3});
        image.channels.push_back({"G", data + 1, 3});
        image.channels.push_back({"B", data + 2, 3});
    }
    image.attributes = {
        {"software", labels.software},
        {"pelagonMap", mapName(kind)},
        {"pelagonContents", mapRow(kind).contents},
        {"pelagonFrame", labels.frame},
        {"pelagonTicks", labels.ticks},
        {"framesPerSecond", formats::exrRational(labels.fps)},
    };
    return image;
}

void pngOfMap(MapKind kind, const surface::SurfaceFields& fields, const surface::SurfaceMaps& maps,
              const surface::PngEncoding& encoding, const ImageLabels& labels, formats::PngImage& image) {
    image.width = image.height = fields.n;
    image.channels = mapRow(kind).channels;
    image.bitDepth = 16;
    image.linear = true;
    image.deflate = formats::PngDeflate::UpRuns;
    const float* data = mapData(kind, fields, maps);
    const std::size_t count = std::size_t(fields.n) * std::size_t(fields.n) * std::size_t(image.channels);
    image.samples16.resize(count);
    for (std::size_t i = 0; i < count; ++i) image.samples16[i] = surface::encodeSample(data[i], encoding);
    // Offset and range come from the same encoding that made the codes above; a different one here
    // would make readers decode wrong values.
    image.text = {
        {"Software", labels.software},
        {"pelagon:map", mapName(kind)},
        {"pelagon:contents", mapRow(kind).contents},
        {"pelagon:frame", std::to_string(labels.frame)},
        {"pelagon:ticks", std::to_string(labels.ticks)},
        {"pelagon:offset", formats::formatShortest(encoding.offset)},
        {"pelagon:range", formats::formatShortest(encoding.range)},
        {"pelagon:decode", surface::kDecodeRule},
    };
}

}  // namespace pelagon::bake
