#include "bench/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace pelagon::bench {
namespace {

double secondsPerUnit(benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return 1e-9;
        case benchmark::kMicrosecond:
            return 1e-6;
        case benchmark::kMillisecond:
            return 1e-3;
        case benchmark::kSecond:
            return 1.0;
    }
    return 1.0;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& reports) {
    for (const Run& run : reports) {
        // Repetitions count by their fastest run; where only aggregates are
        // reported, by their median.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
        const std::string name = run.run_name.function_name;
        const long long n = std::stoll(run.run_name.args.empty() ? "0" : run.run_name.args);
        const double seconds = run.GetAdjustedRealTime() * secondsPerUnit(run.time_unit);
        auto& slot = seconds_[name];
        const auto found = slot.find(n);
        slot[n] = found == slot.end() ? seconds : std::min(found->second, seconds);
    }
    ConsoleReporter::ReportRuns(reports);
}

void RatioReporter::printRatios(std::ostream& out) const {
    struct Ratio {
        const char* label;
        const char* top;
        const char* bottom;
    };
    const Ratio ratios[] = {
        {"frame/peer", "BM_Frame", "BM_PeerFrame"},
        {"literal/frame", "BM_LiteralFrame", "BM_Frame"},
        {"spectrum/frame", "BM_Spectrum", "BM_Frame"},
        {"spectrum/literal", "BM_Spectrum", "BM_LiteralSpectrum"},
        {"bake obj/frame", "BM_BakeFrame/obj", "BM_Frame"},
        {"bake pc2/frame", "BM_BakeFrame/pc2", "BM_Frame"},
        {"bake exr/frame", "BM_BakeFrame/exr", "BM_Frame"},
        {"bake png/frame", "BM_BakeFrame/png", "BM_Frame"},
    };
    std::set<long long> sizes;
    for (const auto& family : seconds_) {
        for (const auto& entry : family.second) sizes.insert(entry.first);
    }
    auto lookup = [this](const char* family, long long n, double& value) {
        const auto f = seconds_.find(family);
        if (f == seconds_.end()) return false;
        const auto e = f->second.find(n);
        if (e == f->second.end()) return false;
        value = e->second;
        return true;
    };

    char line[160];
    std::snprintf(line, sizeof line, "\n%-18s", "ratio");
    out << line;
    for (long long n : sizes) {
        std::snprintf(line, sizeof line, "%12lld", n);
        out << line;
    }
    out << "\n";
    for (const Ratio& r : ratios) {
        // Rows of benchmarks that did not run are left out.
        bool any = false;
        for (long long n : sizes) {
            double top = 0.0, bottom = 0.0;
            any = any || (lookup(r.top, n, top) && lookup(r.bottom, n, bottom));
        }
        if (!any) continue;
        std::snprintf(line, sizeof line, "%-18s", r.label);
        out << line;
        for (long long n : sizes) {
            double top = 0.0, bottom = 0.0;
            if (lookup(r.top, n, top) && lookup(r.bottom, n, bottom) && bottom > 0.0) {
                std::snprintf(line, sizeof line, "%12.3f", top / bottom);
            } else {
                std::snprintf(line, sizeof line, "%12s", "-");
            }
            out << line;
        }
        out << "\n";
    }
    out.flush();
}

}  // namespace pelagon::bench
