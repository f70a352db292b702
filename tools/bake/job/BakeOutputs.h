// The files a bake writes, one row of kOutputs each, and the formats that choose
// them.
//
//   obj   ocean.FFFF.obj                one mesh per frame, with texture vertices
//   pc2   ocean.pc2 and ocean.obj       the point cache and the topology (first frame)
//   mdd   ocean.mdd and ocean.obj       likewise
//   exr   displacement.FFFF.exr, normal.FFFF.exr, foam.FFFF.exr
//   png   displacement.FFFF.png, normal.FFFF.png, foam.FFFF.png
//   and always bake.json, the sidecar
//
// FFFF is the frame number with at least four digits, zero-padded, as wide as
// the largest frame number of the bake needs.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "tools/formats/PointCacheWriter.h"

namespace pelagon::bake {

struct FormatSet {
    bool obj = false, pc2 = false, mdd = false, exr = false, png = false;
    bool any() const { return obj || pc2 || mdd || exr || png; }
    bool maps() const { return exr || png; }
    bool caches() const { return pc2 || mdd; }
    bool objFiles() const { return obj || caches(); }  // the frames' OBJ files or the topology ocean.obj
};

// The --format names, in the order describeFormats lists them.
struct FormatName {
    const char* name;
    bool FormatSet::*chosen;
};
inline constexpr FormatName kFormatNames[] = {
    {"obj", &FormatSet::obj}, {"pc2", &FormatSet::pc2}, {"mdd", &FormatSet::mdd},
    {"exr", &FormatSet::exr}, {"png", &FormatSet::png},
};

// Reads a comma-separated choice of obj, pc2, mdd, exr, png (each at most once;
// spaces or tabs around a name, as in "exr, png", are not part of it).
std::optional<std::string> parseFormats(std::string_view text, FormatSet& formats);
// "obj,exr": the set in the order above.
std::string describeFormats(const FormatSet& formats);
// "obj, pc2, mdd, exr, png": every name, in the order above, for messages and
// usage texts.
std::string formatNameList();

// The maps, in file order, and what their channels hold.
enum class MapKind : int { Displacement = 0, Normal, Foam };
struct MapRow {
    MapKind kind;
    const char* name;      // in file names, attributes and the sidecar
    int channels;          // 3 (R, G, B) or 1 (Y, grey)
    const char* contents;  // the channel layout, for files and the sidecar
};
inline constexpr MapRow kMaps[] = {
    {MapKind::Displacement, "displacement", 3,
     "R, G, B: X displacement, height (Y), Z displacement of the grid point, in object units"},
    {MapKind::Normal, "normal", 3, "R, G, B: X, Y, Z of the unit normal of the displaced surface, object space, Y up"},
    {MapKind::Foam, "foam", 1, "Y: foam, 0 (none) to 1"},
};
constexpr const MapRow& mapRow(MapKind kind) { return kMaps[static_cast<std::size_t>(kind)]; }
const char* mapName(MapKind kind);  // "displacement", "normal", "foam"

// What one file of a bake holds; a row of kOutputs each, in this order.
enum class FrameOutput : int {
    Mesh = 0,         // ocean.FFFF.obj
    Topology,         // ocean.obj, written with the first frame
    Pc2Cache,         // ocean.pc2, a piece from every frame
    MddCache,         // ocean.mdd, likewise
    ExrDisplacement,
    ExrNormal,
    ExrFoam,
    PngDisplacement,
    PngNormal,
    PngFoam,
};

// How an output's bytes are made.
enum class OutputWriter {
    Obj,         // the frame's mesh
    Exr,         // a map as OpenEXR
    Png,         // a map as 16-bit PNG
    PointCache,  // the points of every frame at their offsets in one file
};

struct OutputRow {
    FrameOutput kind;
    bool (*chosen)(const FormatSet& formats);  // whether a bake of these formats writes it
    bool perFrame;          // one file per frame (name.FFFF.extension), else one per bake (name)
    const char* name;
    const char* extension;  // per frame
    OutputWriter writer;
    const char* format;     // the sidecar's "format" of the file
    const char* holds;      // the sidecar's "holds"
    MapKind map;                      // Exr, Png: the map it holds
    formats::PointCacheFormat cache;  // PointCache: its layout
};

namespace output_rows {

constexpr bool obj(const FormatSet& f) { return f.obj; }
constexpr bool caches(const FormatSet& f) { return f.pc2 || f.mdd; }
constexpr bool pc2(const FormatSet& f) { return f.pc2; }
constexpr bool mdd(const FormatSet& f) { return f.mdd; }
constexpr bool exr(const FormatSet& f) { return f.exr; }
constexpr bool png(const FormatSet& f) { return f.png; }

constexpr OutputRow mesh(FrameOutput kind, bool (*chosen)(const FormatSet&), bool perFrame, const char* name,
                         const char* holds) {
    return {kind, chosen, perFrame, name, perFrame ? "obj" : nullptr, OutputWriter::Obj, "obj", holds,
            MapKind::Displacement, formats::PointCacheFormat::Pc2};
}

constexpr OutputRow cache(FrameOutput kind, bool (*chosen)(const FormatSet&), const char* name,
                          formats::PointCacheFormat layout, const char* format) {
    return {kind, chosen, false, name, nullptr, OutputWriter::PointCache, format, "pointCache",
            MapKind::Displacement, layout};
}

// name.FFFF.format, holding the map of that name.
constexpr OutputRow map(FrameOutput kind, bool (*chosen)(const FormatSet&), OutputWriter writer, const char* format,
                        MapKind map) {
    return {kind, chosen, true, mapRow(map).name, format, writer, format, mapRow(map).name, map,
            formats::PointCacheFormat::Pc2};
}

}  // namespace output_rows

// In the order the dry run lists them and a frame writes them.
inline constexpr OutputRow kOutputs[] = {
    output_rows::mesh(FrameOutput::Mesh, output_rows::obj, true, "ocean", "mesh"),
    output_rows::mesh(FrameOutput::Topology, output_rows::caches, false, "ocean.obj", "topology"),
    output_rows::cache(FrameOutput::Pc2Cache, output_rows::pc2, "ocean.pc2", formats::PointCacheFormat::Pc2, "pc2"),
    output_rows::cache(FrameOutput::MddCache, output_rows::mdd, "ocean.mdd", formats::PointCacheFormat::Mdd, "mdd"),
    output_rows::map(FrameOutput::ExrDisplacement, output_rows::exr, OutputWriter::Exr, "exr", MapKind::Displacement),
    output_rows::map(FrameOutput::ExrNormal, output_rows::exr, OutputWriter::Exr, "exr", MapKind::Normal),
    output_rows::map(FrameOutput::ExrFoam, output_rows::exr, OutputWriter::Exr, "exr", MapKind::Foam),
    output_rows::map(FrameOutput::PngDisplacement, output_rows::png, OutputWriter::Png, "png", MapKind::Displacement),
    output_rows::map(FrameOutput::PngNormal, output_rows::png, OutputWriter::Png, "png", MapKind::Normal),
    output_rows::map(FrameOutput::PngFoam, output_rows::png, OutputWriter::Png, "png", MapKind::Foam),
};
constexpr int kFrameOutputKinds = static_cast<int>(std::size(kOutputs));

constexpr const OutputRow& outputRow(FrameOutput kind) { return kOutputs[static_cast<std::size_t>(kind)]; }

namespace output_rows {
constexpr bool inOrder() {
    for (int i = 0; i < kFrameOutputKinds; ++i) {
        if (static_cast<int>(kOutputs[i].kind) != i) return false;
    }
    for (std::size_t i = 0; i < std::size(kMaps); ++i) {
        if (static_cast<std::size_t>(kMaps[i].kind) != i) return false;
    }
    return true;
}
}  // namespace output_rows
static_assert(output_rows::inOrder(), "row i of kOutputs is output kind i, row i of kMaps map kind i");

// Digits of the frame numbers in file names: at least 4, enough for lastFrame.
int frameDigits(int lastFrame);

// The file name (without the folder) of an output of a frame.
std::string frameOutputName(FrameOutput kind, int frame, int digits);

// Whether a file name is one a bake writes into its folder: a row's name, with
// a frame number of at least four digits for a per-frame row, or the sidecar's.
bool isOutputName(std::string_view name);

constexpr const char* kSidecarName = "bake.json";

}  // namespace pelagon::bake
