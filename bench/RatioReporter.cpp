/*
 * Collects benchmark times as they are reported and condenses them into a table of ratios.
 * ReportRuns stores seconds under benchmark name and grid size, and printRatios looks up pairs of
 * those entries and has ratio() reduce each pair to one number. The table shows only what is
 * stored by then, so it is printed after the runs.
 */
#include "bench/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace pelagon::bench {
namespace {

// A common unit lets benchmarks registered with different time units be divided by one another.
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
        // Failed runs stay out of the ratios but still reach the console, because the base class
        // gets the full list below.
        if (run.error_occurred) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type != Run::RT_Iteration && !median) continue;
        const std::string name = run.run_name.function_name;
        // The grid size is the leading number of the argument text; a benchmark without arguments
        // is filed under 0. Text that doesn't start with a number makes std::stoll throw.
        const long long n = std::stoll(run.run_name.args.empty() ? "0" : run.run_name.args);
        const double seconds = run.GetAdjustedRealTime() * secondsPerUnit(run.time_unit);
        Times& times = times_[name][n];
        if (median) {
            times.median = seconds;
            continue;
        }
        const std::size_t k = run.repetition_index > 0 ? static_cast<std::size_t>(run.repetition_index) : 0;
        // Slots are indexed by repetition, not by arrival: if repetition 3 comes first, slots 0 to
        // 2 hold 0.0 until their own times arrive.
        if (times.byRepetition.size() <= k) times.byRepetition.resize(k + 1, 0.0);
        times.byRepetition[k] = seconds;
    }
    ConsoleReporter::ReportRuns(reports);
}

// Leaves value untouched when it returns false.
bool RatioReporter::ratio(const Times& top, const Times& bottom, double& value) {
    std::vector<double> ratios;
    const std::size_t count = std::min(top.byRepetition.size(), bottom.byRepetition.size());
    for (std::size_t k = 0; k < count; ++k) {
        // A zero on either side marks a missing repetition, so the whole pair is dropped and the
        // others stay aligned.
        if (top.byRepetition[k] > 0.0 && bottom.byRepetition[k] > 0.0) {
            ratios.push_back(top.byRepetition[k] / bottom.byRepetition[k]);
        }
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        const std::size_t mid = ratios.size() / 2;
        // Ratios 0.8, 0.9, 1.3 give 0.9; with 0.8, 0.9, 1.1, 1.3 mid is 2 and the result is the
        // mean of 0.9 and 1.1, 1.0.
        value = ratios.size() % 2 == 1 ? ratios[mid] : 0.5 * (ratios[mid - 1] + ratios[mid]);
        return true;
    }
    // Reached only when no repetition has a time for both benchmarks.
    if (top.median > 0.0 && bottom.median > 0.0) {
        value = top.median / bottom.median;
        return true;
    }
    return false;
}

void RatioReporter::printRatios(std::ostream& out) const {
    struct Ratio {
        const char* label;
        const char* top;
        const char* bottom;
    };
    // These names must equal the reported function names exactly, captured case included, or the
    // row silently disappears.
    const Ratio ratios[] = {
        {"frame/peer", "BM_Frame", "BM_PeerFrame"},
        {"avx2/peer", "BM_Avx2Frame", "BM_PeerFrame"},
        {"frame/avx2", "BM_Frame", "BM_Avx2Frame"},
        {"literal/frame", "BM_LiteralFrame", "BM_Frame"},
        {"spectrum/frame", "BM_Spectrum", "BM_Frame"},
        {"spectrum/literal", "BM_Spectrum", "BM_LiteralSpectrum"},
        {"bake obj/frame", "BM_BakeFrame/obj", "BM_Frame"},
        {"bake pc2/frame", "BM_BakeFrame/pc2", "BM_Frame"},
        {"bake exr/frame", "BM_BakeFrame/exr", "BM_Frame"},
        {"bake png/frame", "BM_BakeFrame/png", "BM_Frame"},
    };
    // The union of all sizes, in ascending order, forms the columns, so a size that only some
    // benchmarks ran still gets one and shows "-" in the other rows.
    std::set<long long> sizes;
    for (const auto& family : times_) {
        for (const auto& entry : family.second) sizes.insert(entry.first);
    }
    // Uses find because operator[] would insert empty entries and isn't available in a const
    // method.
    auto lookup = [this](const char* family, long long n) -> const Times* {
        const auto f = times_.find(family);
        if (f == times_.end()) return nullptr;
        const auto e = f->second.find(n);
        return e == f->second.end() ? nullptr : &e->second;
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
        for (long long n : sizes) any = any || (lookup(r.top, n) && lookup(r.bottom, n));
        if (!any) continue;
        std::snprintf(line, sizeof line, "%-18s", r.label);
        out << line;
        for (long long n : sizes) {
            const Times* top = lookup(r.top, n);
            const Times* bottom = lookup(r.bottom, n);
            double value = 0.0;
            if (top && bottom && ratio(*top, *bottom, value)) {
                std::snprintf(line, sizeof line, "%12.3f", value);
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
