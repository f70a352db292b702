// One process's baking: its own ocean object (and so its own generator),
// evaluated frame by frame through the host, each frame's files written whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/bake/BakePlan.h"
#include "tools/cli/OceanSession.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/ObjWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::bake {

class FrameBaker {
public:
    explicit FrameBaker(const BakePlan& plan);

    // Loads the module and makes the object. False with a one-line error.
    bool open(std::string& error);
    // Runs one pass over frame `index` of the plan. False with a one-line error.
    bool run(BakePass pass, std::size_t index, FrameResult& result, std::string& error);

private:
    const Mesh* evaluate(TimeValue tick, std::string& error);
    bool writeFile(const OutputRow& row, const BakeFrame& frame, const Mesh& mesh, FrameResult& result,
                   std::string& error);
    bool writeCaches(std::size_t index, const Mesh& mesh, std::string& error);
    bool measureClosing(const Mesh& first, FrameResult& result, std::string& error);

    const BakePlan& plan;
    std::unique_ptr<cli::OceanSession> session;
    SimpleObject* ocean = nullptr;
    surface::SurfaceFields fields;
    surface::SurfaceMaps maps;
    std::vector<UVVert> mapTexture;  // --uv maps: the OBJ files' texture vertices
    // What the files are made in, kept from frame to frame.
    formats::ObjScratch obj;
    formats::ExrEncoder exr;
    formats::PngImage png;
};

}  // namespace pelagon::bake
