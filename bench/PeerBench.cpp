// One frame of the FFTW peer (bench/PeerOcean.h), planned outside the timed
// loop. The counter "deviation" is the largest difference of a vertex height
// from the surface's own, relative to the largest height: the two compute the
// same ocean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench/BuiltSurface.h"
#include "bench/PeerOcean.h"

namespace pelagon::bench {
namespace {

constexpr float kSecondsPerTick = 1.0f / 4800.0f;

float tauOf(const PelagonSurface& surface, TimeValue t) {
    return (static_cast<float>(t) * kSecondsPerTick) * surface.view().storedSettings().timeScale;
}

double deviation(const Mesh& a, const Mesh& b) {
    double worst = 0.0;
    double scale = 0.0;
    for (int v = 0; v < a.getNumVerts(); ++v) {
        worst = std::max(worst, static_cast<double>(std::fabs(a.verts[v].y - b.verts[v].y)));
        scale = std::max(scale, static_cast<double>(std::fabs(a.verts[v].y)));
    }
    return scale > 0.0 ? worst / scale : worst;
}

void BM_PeerFrame(benchmark::State& state) {
    BuiltSurface built(static_cast<int>(state.range(0)));
    if (!built.ok) {
        state.SkipWithError("surface could not be built");
        return;
    }
    PeerOcean peer(built.surface);
    Mesh mesh = built.mesh;

    const TimeValue check = 7 * kFrameTicks;
    built.frame(check);
    peer.frame(tauOf(built.surface, check), mesh);
    state.counters["deviation"] = deviation(built.mesh, mesh);

    TimeValue t = 0;
    for (auto _ : state) {
        t += kFrameTicks;
        peer.frame(tauOf(built.surface, t), mesh);
        benchmark::DoNotOptimize(mesh.verts);
    }
    state.SetLabel(fftwf_version);  // the library linked in, with its codelet families
}

BENCHMARK(BM_PeerFrame)->Arg(128)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelagon::bench
