// Every one of the 2^32 float bit patterns, for the exhaustive tests (label
// long): the patterns are shared out in chunks among one thread per
// processor, each thread checks the chunks it takes, and the first
// differences found are kept to be shown.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace pelagon::testing {

template <class Difference>
struct EveryFloatResult {
    unsigned threads = 0;
    std::uint64_t different = 0;     // patterns that differ
    std::vector<Difference> shown;   // some of them, in the order of their bits
};

// makeCheck() gives each thread its own check(start, count, differs), which
// checks the patterns start .. start + count - 1 and calls differs(d) for each
// that differs; Difference has the pattern as `bits`.
template <class Difference, class MakeCheck>
EveryFloatResult<Difference> checkEveryFloat(std::uint64_t chunk, std::size_t shownAtMost, MakeCheck makeCheck) {
    constexpr std::uint64_t kPatterns = std::uint64_t(1) << 32;
    EveryFloatResult<Difference> result;
    result.threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> different{0};
    std::mutex shownLock;
    auto differs = [&](const Difference& d) {
        different.fetch_add(1);
        const std::lock_guard<std::mutex> hold(shownLock);
        if (result.shown.size() < shownAtMost) result.shown.push_back(d);
    };
    auto work = [&] {
        auto check = makeCheck();
        for (std::uint64_t start; (start = nextChunk.fetch_add(chunk)) < kPatterns;) check(start, chunk, differs);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < result.threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    result.different = different.load();
    std::sort(result.shown.begin(), result.shown.end(),
              [](const Difference& a, const Difference& b) { return a.bits < b.bits; });
    return result;
}

}  // namespace pelagon::testing
