// The console table of Google Benchmark, followed by the ratios that compare
// the surface with its peer and with its literal form, per grid size:
//   frame/peer      BM_Frame / BM_PeerFrame        (below 1: faster than the peer)
//   literal/frame   BM_LiteralFrame / BM_Frame     (the speed-up over the literal code)
//   spectrum/frame  BM_Spectrum / BM_Frame         (a spectrum refresh in frames)
//   spectrum/literal BM_Spectrum / BM_LiteralSpectrum
//   bake F/frame    BM_BakeFrame/F / BM_Frame      (a baked frame of format F in frames)
// Each ratio takes the fastest repetition of each benchmark (the median where
// only aggregates are reported): on a busy machine, run repetitions in random
// order, for instance --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>

namespace pelagon::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& reports) override;
    // Prints the ratios of everything reported so far.
    void printRatios(std::ostream& out) const;

private:
    // Seconds per iteration by benchmark family and grid size.
    std::map<std::string, std::map<long long, double>> seconds_;
};

}  // namespace pelagon::bench
