/*
 * Predicts the size of a bake's files and the memory of a worker by arithmetic on the grid, the
 * frame count and the formats, then sets the disk figure against the free space. estimateBake() is
 * the base: diskRoomFor() takes its total, scales it for a part or else adds up the earlier
 * outputs in the folder, and the remaining functions turn the figures into text. Only the point
 * caches are sized exactly; the other sizes are allowances.
 */
#include "tools/bake/modes/BakeEstimate.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "io/MessageText.h"
#include "tools/bake/job/BakeParts.h"

#include "tools/bake/folder/PointCacheFiles.h"
#include "tools/formats/FloatText.h"
#include "tools/ocean/MemoryCheck.h"
#include "tools/formats/ObjWriter.h"

namespace pelagon::bake {

namespace {

// An OBJ line of the plug-in's mesh is about this long on average: "v" lines
// carry three 9-digit floats, "vt" lines multiples of 0.125 (the maps' two
// fractions of up to 9 digits), "f" lines three indices (or index pairs).
std::uint64_t objBytes(std::uint64_t n, UvMode uv) {
    // A grid of n = 2 cells a side counts as 9 vertices and 12 faces.
    const std::uint64_t vertices = (n + 1) * (n + 1);
    const std::uint64_t faces = 2 * n * (n + 1);
    auto digits = [](std::uint64_t v) {
        // Starts at 1, so that 0 to 9 count as one digit.
        std::uint64_t d = 1;
        while (v >= 10) v /= 10, ++d;
        return d;
    };
    // The longest index plus one separator. For n = 256 there are 66049 vertices, so 5 digits and
    // 6 bytes an index: a face line takes 2 + 3 * 6 = 20 bytes without texture coordinates and 2 +
    // 3 * 12 = 38 with them.
    const std::uint64_t index = digits(vertices) + 1;
    const std::uint64_t textureLine = uv == UvMode::Maps ? 30 : 16;
    const std::uint64_t faceLine = 2 + 3 * (uv == UvMode::None ? index : 2 * index);
    return 200 + vertices * (2 + 3 * 13) + vertices * textureLine + faces * faceLine;
}

}  // namespace

BakeEstimate estimateBake(int gridCells, const FrameSelection& selection, const FormatSet& formats, UvMode uv,
                          formats::ExrPixel pixel, int digits) {
    BakeEstimate e;
    // Widened before the products below, which would overflow an int on a large grid.
    const std::uint64_t n = std::uint64_t(gridCells);
    const std::uint64_t texels = n * n;
    const std::uint64_t vertices = (n + 1) * (n + 1);
    const std::uint64_t faces = 2 * n * (n + 1);
    const std::size_t frames = selection.frames.size();
    // front() and back() must not be called on an empty selection, so the numbers fall back to 0.
    const int firstFrame = frames ? selection.frames.front().number : 0;
    const int lastFrame = frames ? selection.frames.back().number : 0;

    // Maps: the uncompressed size; ZIP and deflate make them smaller.
    const std::uint64_t sample = pixel == formats::ExrPixel::Half ? 2 : 4;
    for (const OutputRow& row : kOutputs) {
        if (!row.chosen(formats)) continue;
        std::uint64_t bytes = 0;
        bool exact = false;
        switch (row.writer) {
            case OutputWriter::Obj: bytes = objBytes(n, uv); break;
            case OutputWriter::PointCache:
                // The size comes from the cache's own layout, header included, which is why this
                // row alone is marked exact.
                bytes = cacheLayout(row.cache, std::int32_t(vertices), selection).fileBytes();
                exact = true;
                break;
            // 1024 bytes stand for the header. Three half channels on a 1024 x 1024 grid give 1024
            // + 3 * 2 * 1048576 = 6292480 bytes.
            case OutputWriter::Exr: bytes = 1024 + std::uint64_t(mapRow(row.map).channels) * sample * texels; break;
            case OutputWriter::Png: bytes = 1024 + 2 * std::uint64_t(mapRow(row.map).channels) * texels; break;
        }
        if (row.perFrame) {
            e.groups.push_back({frameOutputName(row.kind, firstFrame, digits), frameOutputName(row.kind, lastFrame, digits),
                                frames, bytes * frames, exact});
        } else {
            e.groups.push_back({row.name, row.name, 1, bytes, exact});
        }
    }
    // 1600 bytes a frame over a fixed 4096: 100 frames give 164096. The sidecar is a group like
    // the others, so the disk total below includes it.
    e.groups.push_back({kSidecarName, kSidecarName, 1, 4096 + 200 * std::uint64_t(frames) * 8, false});
    for (const FileGroup& g : e.groups) e.disk += g.bytes;

    // One worker: the object's six arrays and mesh, the fields and maps taken
    // from it, and the encoders' buffers for the largest file of a frame.
    std::uint64_t memory = cli::oceanObjectBytes(gridCells);
    if (formats.maps()) memory += cli::surfaceBytes(gridCells);
    if (formats.objFiles() && uv == UvMode::Maps) memory += 12 * vertices;  // the maps' texture vertices
    // The buffers of all chosen formats are added up from a base of 1 MiB; a cache frame takes
    // three float32 per vertex.
    std::uint64_t encoder = (1u << 20) + (formats.caches() ? 12 * vertices : 0);
    // The OBJ writer keeps the text of the texture vertices and faces, and the
    // bytes it was made from, where each section is small enough.
    if (formats.obj || formats.caches()) {
        // Sections too large for the scratch to keep cost nothing here, so the estimate can drop
        // when the grid grows past that limit.
        if (formats::ObjScratch::keeps(vertices)) encoder += vertices * (16 + sizeof(UVVert));
        if (formats::ObjScratch::keeps(faces)) encoder += faces * (24 + sizeof(Face));
    }
    // For half pixels this is 3 * (2 + 4) = 18 bytes a texel, for float pixels 24.
    if (formats.exr) encoder += 3 * (sample + 4) * texels;
    if (formats.png) encoder += 12 * texels;
    e.workerMemory = memory + encoder;
    return e;
}

DiskRoom diskRoomFor(const BakeJob& job, const BakePlan& plan) {
    DiskRoom room;
    room.needed = estimateBake(plan.gridCells, plan.selection, plan.formats, plan.uv, plan.exrPixel, plan.digits).disk;
    room.free = io::freeSpaceFor(plan.outDir);
    const std::size_t frames = plan.selection.frames.size();
    // A part returns before the folder is listed, so replaced stays 0 and the files of other parts
    // are not taken for room.
    if (job.run.part) {
        const std::size_t share = framesOfPart(frames, *job.run.part).size();
        // Dividing first keeps the product from overflowing, and adding the whole remainder keeps
        // the result from falling below the exact share: 1003 bytes over 10 frames with a share of
        // 4 give 100 * 4 + 3 = 403.
        room.needed = frames == 0 ? 0 : room.needed / frames * share + room.needed % frames;
        return room;
    }
    // A folder that does not exist yet sets the error and yields no entries, so nothing counts as
    // replaced. A file whose size cannot be read is left out, which errs towards less room.
    std::error_code failed;
    for (std::filesystem::directory_iterator it(plan.outDir, failed), end; !failed && it != end; it.increment(failed)) {
        std::error_code statFailed;
        if (!it->is_regular_file(statFailed) || !isOutputName(it->path().filename().string())) continue;
        const std::uintmax_t size = it->file_size(statFailed);
        if (!statFailed) room.replaced += std::uint64_t(size);
    }
    return room;
}

std::string describeRoom(const DiskRoom& room) {
    if (!room.free) return "the free space of the folder's file system is not known";
    std::string text = cli::describeBytes(room.free->bytes) + " free on the file system of " + io::quote(room.free->folder);
    if (room.replaced > 0) text += ", and " + cli::describeBytes(room.replaced) + " in the earlier bake's files";
    return text;
}

// Meant for a room whose fits() is false, which implies that the free space is known; the sentence
// would not read with describeRoom()'s text for an unknown one.
std::string diskRefusal(const DiskRoom& room) {
    return "the bake needs up to about " + cli::describeBytes(room.needed) + " of disk, more than the " +
           describeRoom(room) + "; make room, or give --no-space-check";
}

void printDryRun(std::FILE* out, const BakeJob& job, const BakePlan& plan, int gridCells, int workers,
                 bool memoryBound) {
    // The selection must hold at least one frame: the report calls front() and back() without a
    // check.
    const std::vector<BakeFrame>& frames = plan.selection.frames;
    const std::string side = std::to_string(gridCells);
    std::fprintf(out, "ocean    %s\n", cli::describeOcean(job.source).c_str());
    std::fprintf(out, "grid     %s x %s cells, %d vertices\n", side.c_str(), side.c_str(),
                 (gridCells + 1) * (gridCells + 1));
    // The temporary strings behind the c_str() pointers live until the end of this whole
    // statement, so they must stay inside the call.
    std::fprintf(out, "frames   %d-%d, %zu frame%s at %s fps, ticks %d to %d%s\n", frames.front().number,
                 frames.back().number, frames.size(), frames.size() == 1 ? "" : "s",
                 formats::formatShortest(float(job.frames.fps)).c_str(), frames.front().tick, frames.back().tick,
                 plan.selection.loop ? (", one loop period (frame " + std::to_string(frames.size()) + " at tick " +
                                        std::to_string(plan.selection.closingTick) + " closes it)")
                                           .c_str()
                                     : "");
    BakeEstimate e = estimateBake(gridCells, plan.selection, plan.formats, plan.uv, plan.exrPixel, plan.digits);
    std::fprintf(out, "files    in %s:\n", job.output.folder.c_str());
    for (const FileGroup& g : e.groups) {
        std::string names = g.files == 1 ? g.first : g.first + " ... " + g.last;
        std::string count = g.files == 1 ? "" : std::to_string(g.files) + " files, ";
        std::fprintf(out, "           %-50s %s%s%s\n", names.c_str(), count.c_str(), g.exact ? "" : "up to about ",
                     cli::describeBytes(g.bytes).c_str());
    }
    // Without a given scale the PNG codes need the largest displacement of the whole bake first,
    // hence the extra pass.
    const bool measures = plan.formats.png && !job.output.pngScale;
    std::fprintf(out, "workers  %d process%s%s%s\n", workers, workers == 1 ? "" : "es",
                 memoryBound ? " (as many as fit in memory)" : "",
                 measures ? "; two passes (the first measures the displacement for the PNG scale)" : "");
    std::fprintf(out, "memory   about %s (%d x %s)\n", cli::describeBytes(e.workerMemory * std::uint64_t(workers)).c_str(),
                 workers, cli::describeBytes(e.workerMemory).c_str());
    const DiskRoom room = diskRoomFor(job, plan);
    std::fprintf(out, "disk     up to about %s (%s)%s\n", cli::describeBytes(e.disk).c_str(), describeRoom(room).c_str(),
                 room.fits() ? "" : "; the bake would not start without --no-space-check");
}

}  // namespace pelagon::bake
