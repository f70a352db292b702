// pelagon_bench: the benchmarks, then the ratios (bench/RatioReporter.h).
// Single thread; every Google Benchmark option applies, for instance
//   pelagon_bench --benchmark_filter='BM_(Peer)?Frame/512' --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <iostream>
#include <string>

#include "bench/RatioReporter.h"
#include "wave/Kernels.h"

int main(int argc, char** argv) {
    // The ratios follow the console table; other formats get the library's own reporter.
    bool console = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_format=", 0) == 0 && arg != "--benchmark_format=console") console = false;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!console) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    std::cout << "kernels: " << pelagon::kernelSetName(pelagon::bestKernels()) << " (the fastest this processor runs)\n";
    pelagon::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
