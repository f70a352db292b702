// Reading a scene file whose size is in the number of members of one object:
// time per member stays flat from 25 000 to 400 000 members (the Big-O line of
// the report says "N").
#include <benchmark/benchmark.h>

#include <string>

#include "host/Scene.h"

namespace {

// A valid scene with an extra top-level member holding n members of its own.
std::string sceneWithMembers(long long n) {
    std::string text = R"({"format": "pelagon-scene", "formatVersion": 1, "objects": [], "extra": {)";
    for (long long i = 0; i < n; ++i) text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": 0";
    return text + "}}";
}

void BM_SceneMembers(benchmark::State& state) {
    const std::string text = sceneWithMembers(state.range(0));
    for (auto _ : state) {
        pelagon::host::Scene scene;
        std::string error;
        if (!pelagon::host::ParseScene(text, "bench.json", scene, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(scene);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(text.size()));
}

}  // namespace

BENCHMARK(BM_SceneMembers)->RangeMultiplier(4)->Range(25000, 400000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
