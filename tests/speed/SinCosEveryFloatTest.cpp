// The lanes' sinf and cosf (wave/lanes/SinCosAvx512.h) against the C
// library's sinf, cosf and sincosf on all 2^32 bit patterns: both signs, every
// exponent and fraction, subnormals, infinities and every NaN. About a minute
// of processor time, so the test is labelled long and stays out of the
// presets' runs (README, Tests); SinCosAvx512Test.cpp checks the edges.
#include <gtest/gtest.h>

#include <math.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "SinCosTesting.h"
#include "tests/EveryFloat.h"
#include "wave/FloatBits.h"

namespace pelagon::testing {
namespace {

constexpr int kChunk = 1 << 16;  // patterns a thread takes at a time
constexpr std::size_t kShown = 10;

struct Difference {
    std::uint32_t bits;
    float sine, cosine, librarySine, libraryCosine;
};

TEST(LaneSinCosEveryFloat, SameBitsAsTheCLibrary) {
    const std::string why = whySinCosUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const auto result = checkEveryFloat<Difference>(kChunk, kShown, [] {
        return [x = std::vector<float>(kChunk), sine = std::vector<float>(kChunk),
                cosine = std::vector<float>(kChunk)](std::uint64_t start, std::uint64_t, auto differs) mutable {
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
                differs(Difference{bitsOf(x[k]), sine[k], cosine[k], s, c});
            }
        };
    });
    std::ostringstream report;
    report << std::hexfloat;
    for (const Difference& d : result.shown) {
        report << "\n  0x" << std::hex << d.bits << ": sin " << d.sine << ", cos " << d.cosine << "; sincosf "
               << d.librarySine << ", " << d.libraryCosine;
    }
    EXPECT_EQ(result.different, 0u) << "patterns whose sine or cosine differs from sinf, cosf or sincosf, on "
                                    << result.threads << " threads; some of them:" << report.str();
}

}  // namespace
}  // namespace pelagon::testing
