/*
 * Turns one task into committed files, stored vertices and measurements, all taken from meshes the
 * session evaluates. open() has to succeed before run(), which evaluates through the session and
 * object made there. In a bake pass run() first gathers the vertices to compare with, then
 * evaluates the task's own frame and hands that mesh to writeFile and storePoints. The vertices in
 * first and last outlive a task, so later tasks can be measured with fewer evaluations.
 */
#include "tools/bake/workers/FrameBaker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "io/AtomicFile.h"
#include "io/Sha256.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/folder/HashingSink.h"
#include "tools/bake/job/MapImages.h"
#include "tools/formats/ExrWriter.h"
#include "tools/formats/ObjWriter.h"
#include "tools/formats/PngWriter.h"
#include "tools/formats/PointCacheWriter.h"
#include "tools/surface/SurfacePass.h"

namespace pelagon::bake {
FrameBaker::FrameBaker(const BakePlan& p) : plan(p) {}

// The texture vertices are made from the grid size alone, so one set made here serves the OBJ
// files of all frames.
bool FrameBaker::open(std::string& error) {
    session = std::make_unique<cli::OceanSession>();
    ocean = cli::makeOcean(*session, plan.source, error);
    if (plan.uv == UvMode::Maps && plan.formats.objFiles()) mapTexture = mapTextureVertices(plan.gridCells);
    return ocean != nullptr;
}

const Mesh* FrameBaker::evaluate(TimeValue tick, std::string& error) {
    const Mesh* mesh = session->evaluate(ocean, tick, error);
    return mesh;
}

bool FrameBaker::verticesOf(std::size_t index, std::vector<Point3>& into, bool take, std::string& error) {
    // lastIndex starts at the largest size_t, which matches no frame, so the first request is
    // evaluated.
    if (lastIndex == index) {
        if (!take) {
            into = last;
            return true;
        }
        // Taken, not copied: the task ends by keeping its own frame in last.
        into.swap(last);
        // After the swap last holds the old contents of into, so the index must be cleared or a
        // later request would get the wrong frame's vertices.
        lastIndex = std::size_t(-1);
        return true;
    }
    const Mesh* mesh = evaluate(plan.selection.frames[index].tick, error);
    if (!mesh) return false;
    into.assign(mesh->verts, mesh->verts + mesh->numVerts);
    return true;
}

bool FrameBaker::run(BakePass pass, const FrameTask& task, FrameResult& result, std::string& error) {
    const std::size_t index = task.index;
    const BakeFrame& frame = plan.selection.frames[index];
    result = FrameResult();
    result.index = static_cast<std::int32_t>(index);
    if (pass == BakePass::Measure) {
        const Mesh* mesh = evaluate(frame.tick, error);
        if (!mesh) return false;
        if (!surface::fieldsFromMesh(*mesh, fields)) {
            error = "the plug-in's mesh is not an ocean grid";
            return false;
        }
        // The magnitude counts, not the sign: displacements of -2.5 and 1.0 give 2.5, and a flat
        // sea gives 0. The measure pass ends here, before anything is written.
        float largest = 0.0f;
        for (float v : fields.displacement) largest = std::max(largest, std::fabs(v));
        result.largestDisplacement = largest;
        return true;
    }

    // The frames this one is measured against come first: every evaluation
    // rewrites the object's mesh.
    const bool measures = task.motion || task.residual;
    // Evaluated once and then kept for later tasks. Frame 0 needs no extra evaluation: its own
    // mesh fills first further down.
    if (measures && first.empty() && index != 0 && !verticesOf(0, first, false, error)) return false;
    // When task 5 follows task 4 and both measure motion, last already holds frame 4 and nothing
    // is evaluated. When task 7 follows task 5, frame 6 is evaluated just for this.
    if (task.motion && index > 0 && !verticesOf(index - 1, previous, true, error)) return false;
    const Mesh* mesh = evaluate(frame.tick, error);
    if (!mesh) return false;
    const std::size_t points = std::size_t(mesh->numVerts);
    if (measures && first.empty()) first.assign(mesh->verts, mesh->verts + points);
    // The comparisons below run over `points` vertices of both arrays, so a shorter one would be
    // read past its end. Frame 0 has no previous frame to check.
    if ((measures && first.size() != points) || (task.motion && index > 0 && previous.size() != points)) {
        error = "the ocean's vertex count changed during the bake";
        return false;
    }

    // Only the EXR and PNG writers use fields and maps, so a task of OBJ files or points alone
    // skips the surface pass.
    bool writesMaps = false;
    for (const OutputRow& row : kOutputs) {
        writesMaps |= task.writes(row.kind) && (row.writer == OutputWriter::Exr || row.writer == OutputWriter::Png);
    }
    // The fields, normals and foam in one pass over the mesh.
    if (writesMaps && !surface::surfaceFromMesh(*mesh, plan.foam, fields, maps)) {
        error = "the plug-in's mesh is not an ocean grid";
        return false;
    }
    for (const OutputRow& row : kOutputs) {
        // Point cache rows have no file per frame; their vertices go through storePoints when the
        // task asks for points.
        if (!task.writes(row.kind) || row.writer == OutputWriter::PointCache) continue;
        if (!writeFile(row, frame, *mesh, result, error)) return false;
    }
    if (task.points && !storePoints(task, *mesh, result, error)) return false;
    if (task.motion) {
        result.hasMotion = true;
        // Frame 0 has no frame before it, so its step is 0.
        result.motion.step = index > 0 ? largestDifference(previous.data(), mesh->verts, points) : 0.0;
        result.motion.change = largestDifference(first.data(), mesh->verts, points);
        result.motion.height = largestHeight(mesh->verts, points);
        // The next task's frame may follow this one (one worker, or a resume).
        last.assign(mesh->verts, mesh->verts + points);
        lastIndex = index;
    }
    // This has to come last: it evaluates another tick, which rewrites the mesh that the files,
    // points and motion above are taken from.
    if (task.residual) return measureClosing(result, error);
    return true;
}

bool FrameBaker::writeFile(const OutputRow& row, const BakeFrame& frame, const Mesh& mesh, FrameResult& result,
                           std::string& error) {
    io::AtomicFile file;
    const std::string path = plan.outputPath(frameOutputName(row.kind, frame.number, plan.digits));
    if (!file.open(path)) {
        error = file.error();
        return false;
    }
    // The writers write through the sink, which gives the size and digest for the record without
    // reading the file back.
    HashingSink sink(file);
    bool written = false;
    std::string why;
    const ImageLabels labels{plan.software, frame.number, frame.tick, plan.fps};
    switch (row.writer) {
        case OutputWriter::Obj: {
            std::string comment = plan.meshComment + " --ticks " + std::to_string(frame.tick);
            if (plan.uv != UvMode::None)
                comment += std::string(" (texture coordinates: pelagon bake --uv ") + uvModeName(plan.uv) + ")";
            // The texture vertices must match the mesh's vertices one for one. Leaving the switch
            // with written false sends the reason to the common error path below.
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
    // Never renamed over the files of another bake that took a fresh lock.
    if (written && !lockStillHeld(plan.lock, error)) return false;
    // Made durable with the bake's other files, before the sidecar lists them.
    if (!written || !file.commit(io::Sync::Later)) {
        // The file's own error comes first; without one, the writer's reason is given after the
        // path.
        error = !file.error().empty() ? file.error() : file.path() + ": " + why;
        return false;
    }
    // Reached only after the commit, so a failed output is never recorded, and the modification
    // time is that of the file in its final place.
    result.outputs.push_back({row.kind, sink.bytes(), sink.digest(), modificationTime(path)});
    return true;
}

bool FrameBaker::storePoints(const FrameTask& task, const Mesh& mesh, FrameResult& result, std::string& error) {
    if (!plan.store) {
        error = "no point store for the frame's vertices";
        return false;
    }
    // A slot takes 12 bytes a vertex, three 4-byte coordinates: 1000 vertices need a slot of
    // exactly 12000 bytes. The count is widened first so that the product cannot overflow an int.
    if (std::uint64_t(mesh.numVerts) * 12 != plan.store->slotBytes()) {
        error = "the ocean's vertex count changed during the bake";
        return false;
    }
    // Straight into the frame's slot; pointBytes then holds it as a PC2
    // sample, whose digest the record keeps.
    const std::size_t slot = task.index - plan.storeFirstIndex;
    // Slots count from the store's first frame: with storeFirstIndex 100, frame index 120 goes
    // into slot 20.
    if (!plan.store->writePoints(slot, mesh.verts, mesh.numVerts, pointBytes, error)) return false;
    if (plan.mddStore && !plan.mddStore->writePoints(slot, mesh.verts, mesh.numVerts, pointBytes, error)) return false;
    io::Sha256 sha;
    sha.update(pointBytes.data(), pointBytes.size());
    result.points = sha.finish();
    result.hasPoints = true;
    return true;
}

// Compares the loop's closing tick with the first frame; a residual of 0 means that the two
// coincide. It relies on run() having filled first, which it does for a task with residual set.
bool FrameBaker::measureClosing(FrameResult& result, std::string& error) {
    const Mesh* closing = evaluate(plan.selection.closingTick, error);
    if (!closing) return false;
    if (closing->numVerts != static_cast<int>(first.size())) {
        error = "the ocean's vertex count changed during the bake";
        return false;
    }
    result.hasResidual = true;
    result.residual = largestDifference(first.data(), closing->verts, first.size());
    return true;
}

}  // namespace pelagon::bake
