/*
 * Predicts the files a bake leaves on disk and the memory one worker needs, from the grid size,
 * the selected frames and the chosen formats. estimateBake turns the grid into counts of texels,
 * vertices and faces, adds a group for each kind of output, and sums the groups into the disk
 * figure. Mesh sizes are averages, map sizes are uncompressed, and point cache sizes come from
 * their layouts. describeBytes puts a byte count into words.
 */
#include "tools/bake/BakeEstimate.h"

#include <cstdio>

#include "tools/formats/PointCacheWriter.h"

namespace pelagon::bake {

namespace {

// An OBJ line of the plug-in's mesh is about this long on average: "v" lines
// carry three 9-digit floats, "vt" lines multiples of 0.125, "f" lines three
// indices.
std::uint64_t objBytes(std::uint64_t n) {
    const std::uint64_t vertices = (n + 1) * (n + 1);
    const std::uint64_t faces = 2 * n * (n + 1);
    auto digits = [](std::uint64_t v) {
        std::uint64_t d = 1;
        while (v >= 10) v /= 10, ++d;
        return d;
    };
    // Each index is counted as wide as the largest one. For n = 100 there are 10201 vertices, so 5
    // digits and 20 bytes a face line: 200 + 418241 + 163216 + 404000 = 985657 bytes.
    return 200 + vertices * (2 + 3 * 13) + vertices * 16 + faces * (2 + 3 * (digits(vertices) + 1));
}

}  // namespace

// Units are powers of 1000, and counts below 10000 stay exact: 9999 gives "9999 bytes", 985657
// gives "985.7 kB".
std::string describeBytes(std::uint64_t bytes) {
    char text[32];
    if (bytes < 10000) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1000000ull) std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
    else if (bytes < 1000000000ull) std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    return text;
}

BakeEstimate estimateBake(int gridCells, const FrameSelection& selection, const FormatSet& formats,
                          formats::ExrPixel pixel, int digits) {
    BakeEstimate e;
    // Widened before multiplying, since n * n no longer fits a 32-bit int from 46341 cells up.
    const std::uint64_t n = std::uint64_t(gridCells);
    const std::uint64_t texels = n * n;
    const std::uint64_t vertices = (n + 1) * (n + 1);
    const std::uint64_t faces = 2 * n * (n + 1);
    const std::size_t frames = selection.frames.size();
    // The first and last entries name the range, so the selection must be in order. With no frames
    // both numbers are 0 and per-frame groups count 0 bytes.
    const int firstFrame = frames ? selection.frames.front().number : 0;
    const int lastFrame = frames ? selection.frames.back().number : 0;

    auto perFrame = [&](FrameOutput kind, std::uint64_t bytes) {
        e.groups.push_back({frameOutputName(kind, firstFrame, digits), frameOutputName(kind, lastFrame, digits), frames,
                            bytes * frames, false});
    };
    if (formats.obj) perFrame(FrameOutput::Mesh, objBytes(n));
    // Point caches hold positions but no faces, so one mesh file serves them all, whatever the
    // number of frames.
    if (formats.caches()) e.groups.push_back({kTopologyName, kTopologyName, 1, objBytes(n), false});
    if (formats.pc2) {
        const formats::PointCacheLayout layout =
            formats::pc2Layout(std::int32_t(vertices), 0.0f, 1.0f, std::int32_t(frames));
        e.groups.push_back({kPc2Name, kPc2Name, 1, layout.fileBytes(), true});
    }
    if (formats.mdd) {
        const formats::PointCacheLayout layout = formats::mddLayout(std::int32_t(vertices), std::vector<float>(frames));
        e.groups.push_back({kMddName, kMddName, 1, layout.fileBytes(), true});
    }
    // Maps: the uncompressed size; ZIP and deflate make them smaller.
    const std::uint64_t sample = pixel == formats::ExrPixel::Half ? 2 : 4;
    // Three channels for displacement and normal, one for foam. At 256 cells a half-float normal
    // map is 1024 + 3 * 2 * 65536 = 394240 bytes.
    if (formats.exr) {
        perFrame(FrameOutput::ExrDisplacement, 1024 + 3 * sample * texels);
        perFrame(FrameOutput::ExrNormal, 1024 + 3 * sample * texels);
        perFrame(FrameOutput::ExrFoam, 1024 + sample * texels);
    }
    if (formats.png) {
        perFrame(FrameOutput::PngDisplacement, 1024 + 6 * texels);
        perFrame(FrameOutput::PngNormal, 1024 + 6 * texels);
        perFrame(FrameOutput::PngFoam, 1024 + 2 * texels);
    }
    e.groups.push_back({kSidecarName, kSidecarName, 1, 4096 + 200 * std::uint64_t(frames) * 8, false});
    // Has to follow the last push_back, or a group would be missing from the total.
    for (const FileGroup& g : e.groups) e.disk += g.bytes;

    // One worker: the object's six arrays and mesh, the fields and maps taken
    // from it, and the encoders' buffers for the largest file of a frame.
    std::uint64_t memory = 40 * texels + 24 * vertices + 20 * faces;
    if (formats.maps()) memory += 12 * texels + 20 * texels;
    std::uint64_t encoder = (1u << 20) + (formats.caches() ? 12 * vertices : 0);
    // Per texel this is 18 bytes for half samples and 24 for 32-bit ones.
    if (formats.exr) encoder += 3 * (sample + 4) * texels;
    if (formats.png) encoder += 12 * texels;
    e.workerMemory = memory + encoder;
    return e;
}

}  // namespace pelagon::bake
