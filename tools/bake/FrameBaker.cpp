/*
 * Turns one frame of the plan at a time into a measurement or into finished files. A successful
 * open has to come first, since every run evaluates the ocean it made. A run evaluates the mesh at
 * the frame's tick, derives fields or maps from it, then writes the frame's files and its piece of
 * each point cache, reporting through FrameResult. The fields, maps and encoder buffers are
 * members reused by the next run, so one baker handles one frame at a time.
 */
#include "tools/bake/FrameBaker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "io/AtomicFile.h"
#include "tools/bake/HashingSink.h"
#include "tools/bake/MapImages.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/ObjWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/formats/PointCacheWriter.h"
#include "tools/surface/SurfacePass.h"

namespace pelagon::bake {
FrameBaker::FrameBaker(const BakePlan& p) : plan(p) {}

bool FrameBaker::open(std::string& error) {
    session = std::make_unique<cli::OceanSession>();
    ocean = cli::makeOcean(*session, plan.source, error);
    // Built once for the whole bake, as it depends on the grid alone; writeFile checks each mesh
    // against its size.
    if (plan.uv == UvMode::Maps && plan.formats.objFiles()) mapTexture = mapTextureVertices(plan.gridCells);
    return ocean != nullptr;
}

const Mesh* FrameBaker::evaluate(TimeValue tick, std::string& error) {
    const Mesh* mesh = session->evaluate(ocean, tick, error);
    return mesh;
}

bool FrameBaker::run(BakePass pass, std::size_t index, FrameResult& result, std::string& error) {
    const BakeFrame& frame = plan.selection.frames[index];
    // Cleared first, so that outputs or a residual left from an earlier frame cannot be reported
    // again.
    result = FrameResult();
    result.index = static_cast<std::int32_t>(index);
    const Mesh* mesh = evaluate(frame.tick, error);
    if (!mesh) return false;
    // The measuring pass needs the fields only, the maps all three, in one pass.
    const bool read = pass == BakePass::Measure ? surface::fieldsFromMesh(*mesh, fields)
                      : plan.formats.maps()     ? surface::surfaceFromMesh(*mesh, plan.foam, fields, maps)
                                                : true;
    if (!read) {
        error = "the plug-in's mesh is not an ocean grid";
        return false;
    }
    if (pass == BakePass::Measure) {
        // The largest absolute value of any single component, not a vector length: -3.5 and 2.0
        // give 3.5. Nothing is written in this pass.
        float largest = 0.0f;
        for (float v : fields.displacement) largest = std::max(largest, std::fabs(v));
        result.largestDisplacement = largest;
        return true;
    }

    // The files of this frame: every chosen output of its own, and those of the
    // bake's that the first frame writes. The point caches take their piece below.
    for (const OutputRow& row : kOutputs) {
        // The index is the position in the plan, not the frame number: in a range that starts at
        // frame 101, that frame has index 0 and writes the files made once per bake.
        if (!row.chosen(plan.formats) || row.writer == OutputWriter::PointCache || (!row.perFrame && index != 0))
            continue;
        if (!writeFile(row, frame, *mesh, result, error)) return false;
    }
    if (!writeCaches(index, *mesh, error)) return false;
    // Has to stay last: it evaluates the ocean again, which overwrites the mesh that the files and
    // caches above are made from.
    if (plan.selection.loop && index == 0) return measureClosing(*mesh, result, error);
    return true;
}

bool FrameBaker::writeFile(const OutputRow& row, const BakeFrame& frame, const Mesh& mesh, FrameResult& result,
                           std::string& error) {
    io::AtomicFile file;
    if (!file.open(plan.outputPath(frameOutputName(row.kind, frame.number, plan.digits)))) {
        error = file.error();
        return false;
    }
    HashingSink sink(file);
    bool written = false;
    std::string why;
    const ImageLabels labels{plan.software, frame.number, frame.tick};
    switch (row.writer) {
        case OutputWriter::Obj: {
            std::string comment = plan.meshComment + " --ticks " + std::to_string(frame.tick);
            if (plan.uv != UvMode::None)
                comment += std::string(" (texture coordinates: pelagon bake --uv ") + uvModeName(plan.uv) + ")";
            // The texture vertices were made for plan.gridCells, so a mesh with another vertex
            // count cannot be paired with them.
            if (plan.uv == UvMode::Maps && mesh.numVerts != static_cast<int>(mapTexture.size())) {
                why = "the ocean's vertex count changed during the bake";
                break;
            }
            written = formats::writeObj(sink, mesh, comment, objTexturing(plan.uv, mapTexture), obj);
            break;
        }
        case OutputWriter::Exr:
            written = exr.write(sink, exrOfMap(row.map, fields, maps, plan.exrPixel, plan.exrCompression, labels), why);
            break;
        case OutputWriter::Png:
            pngOfMap(row.map, fields, maps, pngEncoding(row.map, plan.displacementScale), labels, png);
            written = formats::writePng(sink, png, why);
            break;
        case OutputWriter::PointCache:
            why = "a point cache is not a file of one frame";
            break;
    }
    // Made durable with the bake's other files, before the sidecar lists them.
    if (!written || !file.commit(io::Sync::Later)) {
        // A failed encoding skips the commit. The file's own error is preferred; otherwise the
        // encoder's reason is given with the path in front.
        error = !file.error().empty() ? file.error() : file.path() + ": " + why;
        return false;
    }
    // Added only after the commit succeeded, so a failed file is never listed.
    result.outputs.push_back({row.kind, sink.bytes(), sink.digest()});
    return true;
}

bool FrameBaker::writeCaches(std::size_t index, const Mesh& mesh, std::string& error) {
    const auto k = static_cast<std::int32_t>(index);
    for (const BakePlan::Cache& cache : plan.caches) {
        // The header and frame offsets were fixed for this many points before the passes began.
        if (mesh.numVerts != cache.layout.points) {
            error = "the ocean's vertex count changed during the bake";
            return false;
        }
        // The place follows from the frame's position in the plan, so frames can arrive in any
        // order and from several processes without sharing a file position.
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
    const Mesh* closing = evaluate(plan.selection.closingTick, error);
    if (!closing) return false;
    // Checked before the loop below, which reads both meshes by the same index.
    if (closing->numVerts != static_cast<int>(start.size())) {
        error = "the ocean's vertex count changed during the bake";
        return false;
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const Point3& a = start[i];
        const Point3& b = closing->verts[i];
        // The largest difference along one axis, not a distance: differences of 0.1, -0.3 and 0.2
        // give 0.3. Widening to double before subtracting keeps small gaps from being rounded.
        largest = std::max({largest, std::fabs(double(b.x) - double(a.x)), std::fabs(double(b.y) - double(a.y)),
                            std::fabs(double(b.z) - double(a.z))});
    }
    // Tells a loop that closes exactly, with residual 0, from a frame where nothing was measured.
    result.hasResidual = true;
    result.residual = largest;
    return true;
}

}  // namespace pelagon::bake
