// Cost of one frame on the evolve-only path, and of one spectrum refresh, at
// several grid sizes.
#include <benchmark/benchmark.h>

#include <memory>

#include "sdk/Mesh.h"
#include "sdk/ParamBlock.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

namespace {

using pelagon::PelagonParameters;
using pelagon::PelagonSurface;

constexpr int kGridSubsIndex = 7;

struct BlockDeleter {
    void operator()(IParamBlock* block) const {
        if (block) block->DeleteThis();
    }
};

int log2Of(int n) {
    int k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

// A surface built once for an N x N grid.
struct BuiltSurface {
    explicit BuiltSurface(int n) : block(PelagonParameters().CreateBlock()) {
        block->SetValue(kGridSubsIndex, 0, log2Of(n));
        ok = surface.BuildMesh(0, block.get(), mesh);
    }
    std::unique_ptr<IParamBlock, BlockDeleter> block;
    PelagonSurface surface;
    Mesh mesh;
    bool ok = false;
};

void BM_Frame(benchmark::State& state) {
    BuiltSurface built(static_cast<int>(state.range(0)));
    if (!built.ok) {
        state.SkipWithError("surface could not be built");
        return;
    }
    TimeValue t = 0;
    for (auto _ : state) {
        t += 160;  // one frame at 30 frames per second
        benchmark::DoNotOptimize(built.surface.BuildMesh(t, built.block.get(), built.mesh));
        benchmark::DoNotOptimize(built.mesh.verts);
    }
    if (built.surface.counters.fullRebuilds != 1 || built.surface.counters.spectrumRefreshes != 0) {
        state.SkipWithError("evaluation left the evolve-only path");
    }
}

void BM_Spectrum(benchmark::State& state) {
    BuiltSurface built(static_cast<int>(state.range(0)));
    if (!built.ok) {
        state.SkipWithError("surface could not be built");
        return;
    }
    for (auto _ : state) {
        built.surface.initSpectrum();
        benchmark::DoNotOptimize(built.surface.h0);
    }
}

BENCHMARK(BM_Frame)->Arg(128)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spectrum)->Arg(128)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
