#include "tools/bake/FrameBaker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "io/AtomicFile.h"
#include "tools/bake/HashingSink.h"
#include "tools/bake/MapImages.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/ObjWriter.h"
#include "tools/formats/PointCacheWriter.h"
#include "tools/formats/PngWriter.h"

namespace pelagon::bake {
namespace {

bool isMap(FrameOutput kind) { return kind != FrameOutput::Mesh && kind != FrameOutput::Topology; }

MapKind mapOf(FrameOutput kind) {
    switch (kind) {
        case FrameOutput::ExrNormal:
        case FrameOutput::PngNormal: return MapKind::Normal;
        case FrameOutput::ExrFoam:
        case FrameOutput::PngFoam: return MapKind::Foam;
        default: return MapKind::Displacement;
    }
}

bool isExr(FrameOutput kind) {
    return kind == FrameOutput::ExrDisplacement || kind == FrameOutput::ExrNormal || kind == FrameOutput::ExrFoam;
}

}  // namespace

FrameBaker::FrameBaker(const BakeJob& j) : job(j) {}

bool FrameBaker::open(std::string& error) {
    session = std::make_unique<cli::OceanSession>();
    ocean = cli::makeOcean(*session, job.source, error);
    return ocean != nullptr;
}

const Mesh* FrameBaker::evaluate(TimeValue tick, std::string& error) {
    const Mesh* mesh = session->evaluate(ocean, tick, error);
    return mesh;
}

bool FrameBaker::run(BakePass pass, std::size_t index, FrameResult& result, std::string& error) {
    const BakeFrame& frame = job.selection.frames[index];
    result = FrameResult();
    result.index = static_cast<std::int32_t>(index);
    const Mesh* mesh = evaluate(frame.tick, error);
    if (!mesh) return false;
    const bool needFields = pass == BakePass::Measure || job.formats.maps();
    if (needFields && !surface::fieldsFromMesh(*mesh, fields)) {
        error = "the plug-in's mesh is not an ocean grid";
        return false;
    }
    if (pass == BakePass::Measure) {
        float largest = 0.0f;
        for (float v : fields.displacement) largest = std::max(largest, std::fabs(v));
        result.largestDisplacement = largest;
        return true;
    }

    if (job.formats.maps()) surface::computeMaps(fields, job.foam, maps);
    std::vector<FrameOutput> kinds;
    if (job.formats.obj) kinds.push_back(FrameOutput::Mesh);
    if (job.formats.caches() && index == 0) kinds.push_back(FrameOutput::Topology);
    if (job.formats.exr)
        kinds.insert(kinds.end(), {FrameOutput::ExrDisplacement, FrameOutput::ExrNormal, FrameOutput::ExrFoam});
    if (job.formats.png)
        kinds.insert(kinds.end(), {FrameOutput::PngDisplacement, FrameOutput::PngNormal, FrameOutput::PngFoam});
    for (FrameOutput kind : kinds) {
        if (!writeFile(kind, frame, *mesh, result, error)) return false;
    }
    if (!writeCaches(index, *mesh, error)) return false;
    if (job.selection.loop && index == 0) return measureClosing(*mesh, result, error);
    return true;
}

bool FrameBaker::writeFile(FrameOutput kind, const BakeFrame& frame, const Mesh& mesh, FrameResult& result,
                           std::string& error) {
    io::AtomicFile file;
    if (!file.open(job.outputPath(frameOutputName(kind, frame.number, job.digits)))) {
        error = file.error();
        return false;
    }
    HashingSink sink(file);
    bool written = false;
    std::string why;
    if (!isMap(kind)) {
        written = formats::writeObj(sink, mesh, job.meshComment + " --ticks " + std::to_string(frame.tick));
    } else {
        const ImageLabels labels{job.software, frame.number, frame.tick};
        const MapKind map = mapOf(kind);
        if (isExr(kind)) {
            written = formats::writeExr(sink, exrOfMap(map, fields, maps, job.exrPixel, labels), why);
        } else {
            written = formats::writePng(sink, pngOfMap(map, fields, maps, pngEncoding(map, job.displacementScale), labels), why);
        }
    }
    if (!written || !file.commit()) {
        error = !file.error().empty() ? file.error() : file.path() + ": " + why;
        return false;
    }
    result.outputs.push_back({kind, sink.bytes(), sink.digest()});
    return true;
}

bool FrameBaker::writeCaches(std::size_t index, const Mesh& mesh, std::string& error) {
    const auto k = static_cast<std::int32_t>(index);
    for (const BakeJob::Cache& cache : job.caches) {
        if (mesh.numVerts != cache.layout.points) {
            error = "the ocean's vertex count changed during the bake";
            return false;
        }
        if (!cache.file->writeAt(cache.layout.frameOffset(k),
                                 formats::pointCacheFrame(cache.layout, mesh.verts, mesh.numVerts))) {
            error = cache.file->error();
            return false;
        }
    }
    return true;
}

bool FrameBaker::measureClosing(const Mesh& first, FrameResult& result, std::string& error) {
    // The mesh is the object's own and the next evaluation rewrites it.
    std::vector<Point3> start(first.verts, first.verts + first.numVerts);
    const Mesh* closing = evaluate(job.selection.closingTick, error);
    if (!closing) return false;
    if (closing->numVerts != static_cast<int>(start.size())) {
        error = "the ocean's vertex count changed during the bake";
        return false;
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const Point3& a = start[i];
        const Point3& b = closing->verts[i];
        largest = std::max({largest, std::fabs(double(b.x) - double(a.x)), std::fabs(double(b.y) - double(a.y)),
                            std::fabs(double(b.z) - double(a.z))});
    }
    result.hasResidual = true;
    result.residual = largest;
    return true;
}

}  // namespace pelagon::bake
