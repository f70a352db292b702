// pelagon_bench: the benchmarks, then the ratios (bench/RatioReporter.h).
// Single thread; every Google Benchmark option applies, for instance
//   pelagon_bench --benchmark_filter='BM_(Peer)?Frame/512' --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench/RatioReporter.h"
#include "wave/Kernels.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::cout << "kernels: " << pelagon::kernelSetName(pelagon::bestKernels()) << " (the fastest this processor runs)\n";
    pelagon::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
