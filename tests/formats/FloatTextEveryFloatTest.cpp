// formatNineDigits against std::to_chars on all 2^32 bit patterns: both signs,
// every exponent and fraction, subnormals, infinities and every NaN. Some tens
// of seconds of every processor, so the test is labelled long and stays out
// of the presets' runs (README, Tests); formats_tests compares a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/formats/FloatTexts.h"

using pelagon::formats::testing::library;
using pelagon::formats::testing::ours;

namespace {

constexpr std::uint64_t kPatterns = std::uint64_t(1) << 32;
constexpr std::uint64_t kChunk = std::uint64_t(1) << 20;  // patterns a thread takes at a time
constexpr std::size_t kShown = 10;                       // differences reported in full

struct Difference {
    std::uint32_t bits;
    std::string ours, library;
};

}  // namespace

TEST(FloatTextEveryFloat, SameTextAsToChars) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> different{0};
    std::mutex shownLock;
    std::vector<Difference> shown;

    auto work = [&] {
        for (std::uint64_t start; (start = nextChunk.fetch_add(kChunk)) < kPatterns;) {
            for (std::uint64_t pattern = start; pattern < start + kChunk; ++pattern) {
                const auto bits = std::uint32_t(pattern);
                float value;
                std::memcpy(&value, &bits, sizeof value);
                const std::string text = ours(value), expected = library(value);
                if (text == expected) continue;
                different.fetch_add(1);
                const std::lock_guard<std::mutex> hold(shownLock);
                if (shown.size() < kShown) shown.push_back({bits, text, expected});
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();

    std::sort(shown.begin(), shown.end(), [](const Difference& a, const Difference& b) { return a.bits < b.bits; });
    std::ostringstream report;
    for (const Difference& d : shown)
        report << "\n  0x" << std::hex << d.bits << ": \"" << d.ours << "\", std::to_chars \"" << d.library << "\"";
    EXPECT_EQ(different.load(), 0u) << "patterns whose text differs, on " << threads << " threads; some of them:"
                                    << report.str();
}
