// The lanes' sinf and cosf (wave/lanes/SinCosAvx512.h) against the C
// library's sinf, cosf and sincosf on all 2^32 bit patterns: both signs, every
// exponent and fraction, subnormals, infinities and every NaN. About a minute
// of processor time, so the test is labelled long and stays out of the
// presets' runs (README, Tests); SinCosAvx512Test.cpp checks the edges.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "SinCosTesting.h"
#include "wave/FloatBits.h"

namespace pelagon::testing {
namespace {

constexpr std::uint64_t kPatterns = std::uint64_t(1) << 32;
constexpr int kChunk = 1 << 16;  // patterns a thread takes at a time
constexpr std::size_t kShown = 10;

struct Difference {
    std::uint32_t bits;
    float sine, cosine, librarySine, libraryCosine;
};

TEST(LaneSinCosEveryFloat, SameBitsAsTheCLibrary) {
    const std::string why = whySinCosUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> different{0};
    std::mutex shownLock;
    std::vector<Difference> shown;

    auto work = [&] {
        std::vector<float> x(kChunk), sine(kChunk), cosine(kChunk);
        for (std::uint64_t start; (start = nextChunk.fetch_add(kChunk)) < kPatterns;) {
            for (int k = 0; k < kChunk; ++k) x[k] = floatOf(static_cast<std::uint32_t>(start + k));
            lanes::avx512SinCos(x.data(), sine.data(), cosine.data(), kChunk);
            for (int k = 0; k < kChunk; ++k) {
                float s, c;
                ::sincosf(x[k], &s, &c);
                const std::uint32_t got[2] = {bitsOf(sine[k]), bitsOf(cosine[k])};
                if (got[0] == bitsOf(s) && got[1] == bitsOf(c) && got[0] == bitsOf(::sinf(x[k])) &&
                    got[1] == bitsOf(::cosf(x[k]))) {
                    continue;
                }
                different.fetch_add(1);
                const std::lock_guard<std::mutex> hold(shownLock);
                if (shown.size() < kShown) shown.push_back({bitsOf(x[k]), sine[k], cosine[k], s, c});
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();

    std::sort(shown.begin(), shown.end(), [](const Difference& a, const Difference& b) { return a.bits < b.bits; });
    std::ostringstream report;
    report << std::hexfloat;
    for (const Difference& d : shown) {
        report << "\n  0x" << std::hex << d.bits << ": sin " << d.sine << ", cos " << d.cosine << "; sincosf "
               << d.librarySine << ", " << d.libraryCosine;
    }
    EXPECT_EQ(different.load(), 0u) << "patterns whose sine or cosine differs from sinf, cosf or sincosf, on "
                                    << threads << " threads; some of them:" << report.str();
}

}  // namespace
}  // namespace pelagon::testing
