// formatNineDigits against std::to_chars on all 2^32 bit patterns: both signs,
// every exponent and fraction, subnormals, infinities and every NaN. Some tens
// of seconds of every processor, so the test is labelled long and stays out
// of the presets' runs (README, Tests); formats_tests compares a sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/EveryFloat.h"
#include "tests/formats/FloatTexts.h"

using pelagon::formats::testing::library;
using pelagon::formats::testing::ours;

namespace {

constexpr std::uint64_t kChunk = std::uint64_t(1) << 20;  // patterns a thread takes at a time
constexpr std::size_t kShown = 10;                       // differences reported in full

struct Difference {
    std::uint32_t bits;
    std::string ours, library;
};

}  // namespace

TEST(FloatTextEveryFloat, SameTextAsToChars) {
    const auto result = pelagon::testing::checkEveryFloat<Difference>(kChunk, kShown, [] {
        return [](std::uint64_t start, std::uint64_t count, auto differs) {
            for (std::uint64_t pattern = start; pattern < start + count; ++pattern) {
                const auto bits = std::uint32_t(pattern);
                float value;
                std::memcpy(&value, &bits, sizeof value);
                const std::string text = ours(value), expected = library(value);
                if (text != expected) differs(Difference{bits, text, expected});
            }
        };
    });
    std::ostringstream report;
    for (const Difference& d : result.shown)
        report << "\n  0x" << std::hex << d.bits << ": \"" << d.ours << "\", std::to_chars \"" << d.library << "\"";
    EXPECT_EQ(result.different, 0u) << "patterns whose text differs, on " << result.threads
                                    << " threads; some of them:" << report.str();
}
