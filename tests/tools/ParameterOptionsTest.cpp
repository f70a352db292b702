/*
 * Checks both directions between command-line words and the nine fields of ParameterValues.
 * Arguments go through a fresh parser that writes into a ParameterValues, and the outcome is
 * compared as nine 32-bit patterns, so a write to the wrong field is noticed as well. Text from
 * describeParameters is split and sent back through the same parser, and must restore identical
 * bits. The defaults are held against those of PelagonParameters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/ParameterOptions.h"
#include "wave/FloatBits.h"
#include "wave/PelagonParameters.h"

using pelagon::cli::addParameterOptions;
using pelagon::cli::describeParameters;
using pelagon::cli::OptionParser;
using pelagon::cli::ParameterValues;
using Kind = OptionParser::Result::Kind;

namespace {

// The nine values as bit patterns, so that -0, 0 and NaN compare exactly.
std::vector<std::uint32_t> bitsOf(const ParameterValues& v) {
    using pelagon::bitsOf;
    // This function's own name would hide the overload for single values, hence the
    // using-declaration above. The order of the elements is the block index in the case table of
    // EachOptionSetsItsOwnParameterOnly, so the two must change together.
    return {bitsOf(v.waveHeight), bitsOf(v.chopSize), bitsOf(v.smallWaveLength), bitsOf(v.windSpeed),
            static_cast<std::uint32_t>(v.seed), bitsOf(v.timeScale), bitsOf(v.loopTime),
            static_cast<std::uint32_t>(v.gridSubs), bitsOf(v.philipsA)};
}

OptionParser::Result parse(ParameterValues& values, const std::vector<std::string>& args) {
    OptionParser parser;
    addParameterOptions(parser, values);
    return parser.parse(args);
}

// Splits at white space without any notion of quotes, so an empty value in the text would vanish
// and leave its option without one.
std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

}  // namespace

TEST(ParameterOptions, DefaultsAreTheEnginesDefaults) {
    const ParameterValues v;
    const pelagon::PelagonParameters record;
    EXPECT_EQ(v.waveHeight, record.waveHeight);
    EXPECT_EQ(v.chopSize, record.chopSize);
    EXPECT_EQ(v.smallWaveLength, record.smallWaveLength);
    EXPECT_EQ(v.windSpeed, record.windSpeed);
    EXPECT_EQ(v.seed, record.seed);
    EXPECT_EQ(v.timeScale, record.timeScale);
    EXPECT_EQ(v.loopTime, record.loopTime);
    // The option holds an exponent and the record the size itself: 3 subdivisions stand for a grid
    // size of 1 << 3 = 8.
    EXPECT_EQ(1 << v.gridSubs, record.gridSize);
    EXPECT_EQ(v.philipsA, record.philipsA);
    EXPECT_EQ(pelagon::cli::kMinGridSubs, pelagon::PelagonParameters::kMinGridSubs);
    EXPECT_EQ(pelagon::cli::kMaxGridSubs, pelagon::PelagonParameters::kMaxGridSubs);
}

TEST(ParameterOptions, EachOptionSetsItsOwnParameterOnly) {
    struct Case {
        const char* option;
        const char* value;
        std::size_t index;  // block index of the parameter
        std::uint32_t bits;
    };
    // The values sit where a conversion easily loses something: "-0" must keep its sign bit, and
    // 1e-40 lies below the smallest normal float and must arrive as the subnormal 71362 * 2^-149,
    // which is 0x000116C2.
    const Case cases[] = {
        {"--wave-height", "-3.5", 0, 0xC0600000u},
        {"--chop-size", "0", 1, 0x00000000u},
        {"--small-wave-length", "0.1", 2, 0x3DCCCCCDu},
        {"--wind-speed", "-0", 3, 0x80000000u},
        {"--seed", "-2147483648", 4, 0x80000000u},
        {"--time-scale", "1e-40", 5, 0x000116C2u},
        {"--loop-time", "-8", 6, 0xC1000000u},  // negative loop times are meaningful
        {"--grid-subs", "14", 7, 14u},
        {"--philips-a", "3.4028235e38", 8, 0x7F7FFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ParameterValues v;
        OptionParser::Result r = parse(v, {c.option, c.value});
        ASSERT_EQ(r.kind, Kind::Ok) << r.message;
        // Starts from the defaults and replaces one element, so an option that also touched
        // another field would fail at that index.
        std::vector<std::uint32_t> expected = bitsOf(ParameterValues());
        expected[c.index] = c.bits;
        EXPECT_EQ(bitsOf(v), expected);
    }
}

TEST(ParameterOptions, RefusesValuesOutsideTheirDomain) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // 1e39 is finite as a double but exceeds the largest float, about 3.4e38, so it is refused
    // like an infinity. A fraction for the seed is an error and is not truncated.
    const Case cases[] = {
        {{"--grid-subs", "15"}, "--grid-subs: expected an integer from 1 to 14, got \"15\""},
        {{"--grid-subs", "0"}, "--grid-subs: expected an integer from 1 to 14, got \"0\""},
        {{"--grid-subs", "-1"}, "--grid-subs: expected an integer from 1 to 14, got \"-1\""},
        {{"--seed", "2147483648"},
         "--seed: expected an integer from -2147483648 to 2147483647, got \"2147483648\""},
        {{"--seed", "1.5"}, "--seed: expected an integer from -2147483648 to 2147483647, got \"1.5\""},
        {{"--wave-height", "nan"}, "--wave-height: expected a finite number, got \"nan\""},
        {{"--chop-size", "inf"}, "--chop-size: expected a finite number, got \"inf\""},
        {{"--small-wave-length", "-inf"}, "--small-wave-length: expected a finite number, got \"-inf\""},
        {{"--wind-speed", "1e39"}, "--wind-speed: expected a finite number, got \"1e39\""},
        {{"--time-scale", "fast"}, "--time-scale: expected a finite number, got \"fast\""},
        {{"--loop-time", ""}, "--loop-time: expected a finite number, got \"\""},
        {{"--philips-a"}, "--philips-a: missing value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ParameterValues v;
        OptionParser::Result r = parse(v, c.args);
        EXPECT_EQ(r.kind, Kind::Error);
        EXPECT_EQ(r.message, c.message);
        // A refused value leaves the defaults in place in all nine fields, not only in the one
        // named by the message.
        EXPECT_EQ(bitsOf(v), bitsOf(ParameterValues()));
    }
}

TEST(ParameterOptions, DescriptionReadsBackToTheSameBits) {
    // 0.1f and 1/3 need enough digits to return to the same float, FLT_MAX must not be rounded up
    // past the range, and -0.0f equals 0 in a float comparison, so only the bit patterns reveal a
    // lost sign.
    ParameterValues awkward;
    awkward.waveHeight = 0.1f;
    awkward.chopSize = -0.0f;
    awkward.smallWaveLength = FLT_TRUE_MIN;
    awkward.windSpeed = FLT_MAX;
    // Written as a difference because 2147483648 does not fit an int, so the minimum cannot be
    // formed by negating an int literal.
    awkward.seed = -2147483647 - 1;
    awkward.timeScale = 1.0f / 3.0f;
    awkward.loopTime = -12.5f;
    awkward.gridSubs = 1;
    awkward.philipsA = 16777217.0f;  // rounds to 2^24
    for (const ParameterValues& original : {ParameterValues(), awkward}) {
        std::string text = describeParameters(original);
        SCOPED_TRACE(text);
        ParameterValues back;  // awkward differs from it everywhere: nothing can be left out
        OptionParser::Result r = parse(back, split(text));
        ASSERT_EQ(r.kind, Kind::Ok) << r.message;
        EXPECT_EQ(bitsOf(back), bitsOf(original));
    }
}
