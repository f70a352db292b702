// bake.json, the sidecar of a bake: what was baked, how to read it, and the
// SHA-256 of every file. It holds nothing that depends on how the bake was run
// (workers, parts, machines, time taken), so the same bake always gives the
// same sidecar.
//
// Its first part, the bake's identity (the program, the ocean, the grid, the
// frames, the formats, the texture coordinates and the map options), is also the header of every part's
// record (BakeRecord.h): a part, a gather or a resume compares it with theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/Scene.h"
#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/job/BakeMotion.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/job/ObjTextureCoordinates.h"
#include "tools/formats/ExrWriter.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::bake {

struct SidecarOutput {
    std::string file;    // name in the output folder
    std::string format;  // "obj", "pc2", "mdd", "exr", "png"
    std::string holds;   // "mesh", "topology", "pointCache", "displacement", "normal", "foam"
    std::optional<int> frame;
    std::uint64_t bytes = 0;
    std::string sha256;
};

struct BakeSummary {
    std::string version;        // the program's
    std::string oceanOptions;   // options that make the same ocean
    host::SceneObject ocean;    // its class and block, as a scene file holds them
    int gridCells = 0;          // N
    FrameSelection selection;
    double fps = 30.0;
    float loopTime = 0.0f;
    std::optional<double> loopResidual;
    BakeMotion motion;
    FormatSet formats;
    UvMode uv = UvMode::Maps;
    surface::FoamSettings foam;
    formats::ExrPixel exrPixel = formats::ExrPixel::Float;
    formats::ExrCompression exrCompression = formats::ExrCompression::Zip;
    float displacementScale = 1.0f;
    std::vector<SidecarOutput> outputs;
};

// The sidecar's JSON text (ends with a line break).
std::string sidecarText(const BakeSummary& summary);

// The identity of the bake: the sidecar's "program", "ocean", "oceanOptions",
// "grid", "frames", "formats", "uv" (with OBJ files) and "maps", in that order.
nlohmann::ordered_json sidecarIdentity(const BakeSummary& summary);

// The identity part of a sidecar or record document read back.
nlohmann::ordered_json identityOf(const nlohmann::ordered_json& document);

}  // namespace pelagon::bake
