// One process's baking: its own ocean object (and so its own generator),
// evaluated frame by frame through the host, each frame's files written whole.
//
// Besides the frame itself a task may need other frames: the one before it
// (for the step of the motion), the bake's first (for the change, and to
// compare the closing frame of a loop with). They are evaluated here too, so
// that whichever process bakes a frame, it measures the same things.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/bake/job/BakePlan.h"
#include "tools/ocean/OceanSession.h"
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
    // Runs one pass over the task's frame. False with a one-line error.
    bool run(BakePass pass, const FrameTask& task, FrameResult& result, std::string& error);

private:
    const Mesh* evaluate(TimeValue tick, std::string& error);
    // The vertices of frame `index`, evaluated unless they are the last kept
    // (then copied, or with take moved out of last).
    bool verticesOf(std::size_t index, std::vector<Point3>& into, bool take, std::string& error);
    bool writeFile(const OutputRow& row, const BakeFrame& frame, const Mesh& mesh, FrameResult& result,
                   std::string& error);
    bool storePoints(const FrameTask& task, const Mesh& mesh, FrameResult& result, std::string& error);
    bool measureClosing(FrameResult& result, std::string& error);

    const BakePlan& plan;
    std::vector<Point3> first;     // the bake's first frame, once needed
    std::vector<Point3> previous;  // scratch for the frame before a task's
    std::vector<Point3> last;      // the vertices of the last task's frame
    std::size_t lastIndex = std::size_t(-1);
    std::unique_ptr<cli::OceanSession> session;
    SimpleObject* ocean = nullptr;
    surface::SurfaceFields fields;
    surface::SurfaceMaps maps;
    std::vector<UVVert> mapTexture;  // --uv maps: the OBJ files' texture vertices
    // What the files are made in, kept from frame to frame.
    formats::ObjScratch obj;
    formats::ExrEncoder exr;
    formats::PngImage png;
    std::string pointBytes;  // a frame's vertices as a PC2 sample
};

}  // namespace pelagon::bake
