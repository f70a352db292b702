// The files a bake writes, by format, and their names in the output folder.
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

#include <optional>
#include <string>
#include <string_view>

namespace pelagon::bake {

struct FormatSet {
    bool obj = false, pc2 = false, mdd = false, exr = false, png = false;
    bool any() const { return obj || pc2 || mdd || exr || png; }
    bool maps() const { return exr || png; }
    bool caches() const { return pc2 || mdd; }
};

// Reads a comma-separated choice of obj, pc2, mdd, exr, png (each at most once).
std::optional<std::string> parseFormats(std::string_view text, FormatSet& formats);
// "obj,exr": the set in the order above.
std::string describeFormats(const FormatSet& formats);

// What one file of a frame holds.
enum class FrameOutput : int {
    Mesh = 0,         // ocean.FFFF.obj
    Topology,         // ocean.obj, written with the first frame
    ExrDisplacement,
    ExrNormal,
    ExrFoam,
    PngDisplacement,
    PngNormal,
    PngFoam,
};
constexpr int kFrameOutputKinds = 8;

// The maps, in file order.
enum class MapKind : int { Displacement = 0, Normal, Foam };
const char* mapName(MapKind kind);  // "displacement", "normal", "foam"

// Digits of the frame numbers in file names: at least 4, enough for lastFrame.
int frameDigits(int lastFrame);

// The file name (without the folder) of a frame's output.
std::string frameOutputName(FrameOutput kind, int frame, int digits);

constexpr const char* kPc2Name = "ocean.pc2";
constexpr const char* kMddName = "ocean.mdd";
constexpr const char* kTopologyName = "ocean.obj";
constexpr const char* kSidecarName = "bake.json";

}  // namespace pelagon::bake
