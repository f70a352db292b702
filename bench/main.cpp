// pelagon_bench: the benchmarks, then the ratios (bench/RatioReporter.h).
// Single thread; every Google Benchmark option applies, for instance
//   pelagon_bench --benchmark_filter='BM_(Peer)?Frame/512' --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <iostream>
#include <string>

#include "bench/RatioReporter.h"
#include "wave/Kernels.h"

int main(int argc, char** argv) {
    // The ratios follow the console table; other formats get the library's own reporter.
    bool console = true;
    bool color = isatty(STDOUT_FILENO) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_format=", 0) == 0 && arg != "--benchmark_format=console") console = false;
        if (arg.rfind("--benchmark_color=", 0) == 0) {
            const std::string value = arg.substr(18);
            color = value == "true" || value == "yes" || value == "1" || (value == "auto" && color);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The set BM_Frame runs, in the context of every format.
    const char* kernels = pelagon::kernelSetName(pelagon::bestKernels());
    benchmark::AddCustomContext("kernels", kernels);
    if (!console) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    std::cout << "kernels: " << kernels << " (the fastest this processor runs)\n";
    pelagon::bench::RatioReporter reporter(color);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
