// One baked frame of each output format, in one process (as pelagon bake with
// --jobs 1), into a temporary folder: the ocean evaluated through the plug-in
// module, its fields and maps, the frame's files encoded, hashed and renamed into
// place, its vertices into the point store (pc2) and its motion measured (the
// syncs of a batch of frames before the journal records them are not in it).
// The ratio bake FORMAT/frame compares it with BM_Frame of the same N: what the
// pipeline around the surface costs. The module is PELAGON_PLUGIN, else the one
// this build made.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/BuiltSurface.h"
#include "tools/bake/job/BakePlan.h"
#include "tools/bake/workers/FrameBaker.h"
#include "tools/bake/run/PartRun.h"
#include "tools/bake/job/PointStore.h"
#include "tools/bake/job/MapImages.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::bench {
namespace {

using namespace pelagon::bake;

enum class Format { Obj, Pc2, Exr, Png };

// A folder of its own under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code failed;
        std::string pattern = (std::filesystem::temp_directory_path(failed) / "pelagon-bench-XXXXXX").string();
        if (!failed && ::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Frames 1 ... kFrames - 1 in turn: each an evolved frame, and none the first,
// which also writes the point caches' topology.
constexpr int kFrames = 32;

void BM_BakeFrame(benchmark::State& state, Format format) {
    const int n = static_cast<int>(state.range(0));
    ScratchFolder folder;
    if (folder.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    BakePlan plan;
    const char* plugin = std::getenv("PELAGON_PLUGIN");
    plan.source.plugin = plugin && *plugin ? plugin : PELAGON_BENCH_PLUGIN;
    plan.source.values.gridSubs = log2Of(n);
    plan.meshComment = "pelagon mesh --grid-subs " + std::to_string(log2Of(n));
    plan.outDir = folder.path;
    plan.software = "pelagon bench";
    plan.displacementScale = 100.0f;
    plan.gridCells = n;
    selectRange(0, kFrames - 1, 30.0, plan.selection);
    plan.formats.obj = format == Format::Obj;
    plan.formats.pc2 = format == Format::Pc2;
    plan.formats.exr = format == Format::Exr;
    plan.formats.png = format == Format::Png;
    PointStore store;
    std::string error;
    if (plan.formats.pc2) {
        if (!store.open(folder.path + "/points", (n + 1) * (n + 1), false, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        plan.store = &store;
    }
    // What a bake asks of a frame.
    auto task = [&plan](std::size_t index) {
        return FrameTask{index, frameKinds(plan, index), plan.formats.pc2, true, false};
    };

    FrameBaker baker(plan);
    FrameResult result;
    if (!baker.open(error) || !baker.run(BakePass::Bake, task(0), result, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t next = 1;
    for (auto _ : state) {
        if (!baker.run(BakePass::Bake, task(next), result, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        next = next + 1 < std::size_t(kFrames) ? next + 1 : 1;
    }
    std::uint64_t bytes = 0;
    for (const OutputRecord& output : result.outputs) bytes += output.bytes;
    state.counters["MB"] = double(bytes) / 1e6;  // the files of one frame
}

BENCHMARK_CAPTURE(BM_BakeFrame, obj, Format::Obj)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BakeFrame, pc2, Format::Pc2)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BakeFrame, exr, Format::Exr)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BakeFrame, png, Format::Png)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

// The three maps of one evolved frame as EXR files in memory, on one thread:
// what a compression (and for ZIP, its deflate level, libdeflate's 1 to 12)
// costs and what it saves (MB: the three files). The README's table of
// compressions and the choice of kExrZipLevel come from these.
void BM_ExrMaps(benchmark::State& state, formats::ExrCompression compression, formats::ExrPixel pixel, int level) {
    const int n = static_cast<int>(state.range(0));
    BuiltSurface built(n);
    surface::SurfaceFields fields;
    surface::SurfaceMaps maps;
    if (!built.ok || !built.frame(37 * kFrameTicks) || !surface::fieldsFromMesh(built.mesh, fields)) {
        state.SkipWithError("the surface could not be built");
        return;
    }
    surface::computeMaps(fields, surface::FoamSettings{}, maps);
    struct CountingSink : io::ByteSink {
        std::size_t bytes = 0;
        bool write(const char*, std::size_t count) override {
            bytes += count;
            return true;
        }
    } sink;
    formats::ExrEncoder encoder;
    const ImageLabels labels{"pelagon bench", 37, 37 * kFrameTicks, 30.0};
    std::string error;
    for (auto _ : state) {
        sink.bytes = 0;
        for (const MapRow& row : kMaps) {
            formats::ExrImage image = exrOfMap(row.kind, fields, maps, pixel, compression, labels);
            image.zipLevel = level;
            if (!encoder.write(sink, image, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
    }
    state.counters["MB"] = double(sink.bytes) / 1e6;
}

using formats::ExrCompression;
using formats::ExrPixel;
// ZIP of float maps at each level.
BENCHMARK_CAPTURE(BM_ExrMaps, zip_level1, ExrCompression::Zip, ExrPixel::Float, 1)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zip_level2, ExrCompression::Zip, ExrPixel::Float, 2)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zip_level4, ExrCompression::Zip, ExrPixel::Float, 4)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zip_level6, ExrCompression::Zip, ExrPixel::Float, 6)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zip_level9, ExrCompression::Zip, ExrPixel::Float, 9)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
// Every compression at the default level, float and half.
BENCHMARK_CAPTURE(BM_ExrMaps, none_float, ExrCompression::None, ExrPixel::Float, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, rle_float, ExrCompression::Rle, ExrPixel::Float, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zips_float, ExrCompression::Zips, ExrPixel::Float, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zip_float, ExrCompression::Zip, ExrPixel::Float, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, piz_float, ExrCompression::Piz, ExrPixel::Float, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, none_half, ExrCompression::None, ExrPixel::Half, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, rle_half, ExrCompression::Rle, ExrPixel::Half, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zips_half, ExrCompression::Zips, ExrPixel::Half, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, zip_half, ExrCompression::Zip, ExrPixel::Half, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExrMaps, piz_half, ExrCompression::Piz, ExrPixel::Half, formats::kExrZipLevel)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelagon::bench
