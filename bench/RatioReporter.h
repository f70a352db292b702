// The console table of Google Benchmark, followed by the ratios that compare
// the surface with its peer, with its literal form and its kernel sets with
// one another, per grid size:
//   frame/peer       BM_Frame / BM_PeerFrame         (below 1: faster than the peer)
//   avx2/peer        BM_Avx2Frame / BM_PeerFrame
//   frame/avx2       BM_Frame / BM_Avx2Frame         (the fastest set against AVX2)
//   literal/frame    BM_LiteralFrame / BM_Frame      (the speed-up over the literal code)
//   spectrum/frame   BM_Spectrum / BM_Frame          (a spectrum refresh in frames)
//   spectrum/literal BM_Spectrum / BM_LiteralSpectrum
//   bake F/frame     BM_BakeFrame/F / BM_Frame       (a baked frame of format F in frames)
// With repetitions, a ratio is the median of the ratios of the two
// benchmarks' runs of the same repetition: run them in random order, for
// instance --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true,
// and each repetition's runs lie close together in time, so that the load of
// a busy machine cancels out. Where only aggregates are reported, the ratio of
// the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace pelagon::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& reports) override;
    // Prints the ratios of everything reported so far.
    void printRatios(std::ostream& out) const;

private:
    // Seconds per iteration of one benchmark at one grid size: each
    // repetition's (0 where it did not run), and the median aggregate.
    struct Times {
        std::vector<double> byRepetition;
        double median = 0.0;
    };
    // The ratio top / bottom, or false where one of them did not run.
    static bool ratio(const Times& top, const Times& bottom, double& value);

    std::map<std::string, std::map<long long, Times>> times_;
};

}  // namespace pelagon::bench
