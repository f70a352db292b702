// The surface's own costs at several grid sizes: one frame on the evolve-only
// path through BuildMesh with the fastest kernels, with the AVX2 and SSE2
// sets and with the literal scalar reference, one spectrum (both ways) and one
// full rebuild.
#include <benchmark/benchmark.h>

#include "bench/BuiltSurface.h"
#include "wave/Kernels.h"
#include "wave/SurfaceProbe.h"

namespace pelagon::bench {
namespace {

// Runs the benchmark body with a kernel set forced, and puts the automatic
// choice back afterwards.
class KernelScope {
public:
    explicit KernelScope(KernelSet set) : previous_(activeKernels()), ok_(useKernels(set)) {}
    ~KernelScope() { useKernels(previous_); }
    bool ok() const { return ok_; }

private:
    KernelSet previous_;
    bool ok_;
};

void frames(benchmark::State& state, KernelSet set) {
    KernelScope scope(set);
    BuiltSurface built(static_cast<int>(state.range(0)));
    if (!scope.ok() || !built.ok) {
        state.SkipWithError(scope.ok() ? "surface could not be built" : "kernel set not available");
        return;
    }
    TimeValue t = 0;
    for (auto _ : state) {
        t += kFrameTicks;
        benchmark::DoNotOptimize(built.frame(t));
        benchmark::DoNotOptimize(built.mesh.verts);
    }
    if (built.surface.view().counters().fullRebuilds != 1 || built.surface.view().counters().spectrumRefreshes != 0) {
        state.SkipWithError("evaluation left the evolve-only path");
    }
    state.SetLabel(kernelSetName(set));
}

void BM_Frame(benchmark::State& state) { frames(state, bestKernels()); }
void BM_Avx2Frame(benchmark::State& state) { frames(state, KernelSet::Avx2); }
void BM_Sse2Frame(benchmark::State& state) { frames(state, KernelSet::Sse2); }
void BM_LiteralFrame(benchmark::State& state) { frames(state, KernelSet::Reference); }

void spectra(benchmark::State& state, KernelSet set) {
    KernelScope scope(set);
    BuiltSurface built(static_cast<int>(state.range(0)));
    if (!scope.ok() || !built.ok) {
        state.SkipWithError(scope.ok() ? "surface could not be built" : "kernel set not available");
        return;
    }
    SurfaceProbe probe(built.surface);
    for (auto _ : state) {
        probe.initSpectrum();
        benchmark::DoNotOptimize(built.surface.view().h0());
    }
    state.SetLabel(kernelSetName(set));
}

void BM_Spectrum(benchmark::State& state) { spectra(state, bestKernels()); }
void BM_LiteralSpectrum(benchmark::State& state) { spectra(state, KernelSet::Reference); }

// A full rebuild each time: release and allocation of the six arrays, mesh
// sizing, faces, spectrum and the frame.
void BM_Rebuild(benchmark::State& state) {
    BuiltSurface built(static_cast<int>(state.range(0)));
    if (!built.ok) {
        state.SkipWithError("surface could not be built");
        return;
    }
    TimeValue t = 0;
    for (auto _ : state) {
        SurfaceProbe(built.surface).forgetBuild();
        t += kFrameTicks;
        benchmark::DoNotOptimize(built.frame(t));
        benchmark::DoNotOptimize(built.mesh.verts);
    }
    state.SetLabel(kernelSetName(activeKernels()));
}

BENCHMARK(BM_Frame)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avx2Frame)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sse2Frame)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralFrame)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spectrum)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralSpectrum)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelagon::bench
