/*
 * Checks how --ticks, --time and --frame, the last with an optional --fps, turn into one tick
 * count at 4800 ticks per second. The first two tests call the conversions directly and expect an
 * empty optional where the rounded result does not fit the 32-bit tick range. The last one sends
 * whole command lines through the parser and then resolveTicks, and compares the tick or the exact
 * error text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/cli/TimeOptions.h"

using pelagon::cli::addTimeOptions;
using pelagon::cli::OptionParser;
using pelagon::cli::resolveTicks;
using pelagon::cli::ticksFromFrame;
using pelagon::cli::ticksFromSeconds;
using pelagon::cli::TimeOptions;

namespace {

// The tick the arguments select, or the error, whether from parsing or resolving.
struct Outcome {
    // Empty whenever either stage reported an error; resolve never returns a tick together with a
    // message.
    std::optional<TimeValue> ticks;
    std::string error;
};

Outcome resolve(const std::vector<std::string>& args) {
    TimeOptions time;
    OptionParser parser;
    addTimeOptions(parser, time);
    OptionParser::Result r = parser.parse(args);
    // A parse error ends here, so resolveTicks only sees options that were read completely.
    if (r.kind != OptionParser::Result::Kind::Ok) return {std::nullopt, r.message};
    // A marker that no case expects. It shows an unwanted write after an error, and also a missing
    // write on success: without arguments the tick must become 0 and not stay 12345.
    TimeValue ticks = 12345;
    // The optional carries the error, so a value means failure and an empty one means that ticks
    // was set.
    if (std::optional<std::string> error = resolveTicks(time, ticks)) {
        EXPECT_EQ(ticks, 12345) << "an error must not write the tick";
        return {std::nullopt, *error};
    }
    return {ticks, ""};
}

}  // namespace

TEST(TimeOptions, SecondsRoundToTheNearestTickHalvesAwayFromZero) {
    struct Case {
        double seconds;
        std::optional<TimeValue> ticks;
    };
    // The range applies to the rounded tick: 2147483647.49 rounds down and still fits, while
    // 2147483647.5 rounds up and does not. On the negative side -2147483648.5 rounds away from
    // zero to -2147483649 and is out as well.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {1.0, 4800},
        {-2.5, -12000},
        {1.0 / 3.0, 1600},
        {0.1, 480},
        {0.00010416, 0},         // 0.4999 tick
        {0.000104167, 1},        // 0.5000016 tick
        {-0.000104167, -1},
        {2147483647.0 / 4800, 2147483647},
        {-2147483648.0 / 4800, -2147483647 - 1},
        {2147483647.49 / 4800, 2147483647},
        {2147483647.5 / 4800, std::nullopt},  // rounds to 2^31
        {2147483648.0 / 4800, std::nullopt},
        {-2147483648.5 / 4800, std::nullopt},
        {-2147483649.0 / 4800, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ticksFromSeconds(c.seconds), c.ticks);
    }
}

TEST(TimeOptions, FramesRoundToTheNearestTickHalvesAwayFromZero) {
    struct Case {
        double frame, fps;
        std::optional<TimeValue> ticks;
    };
    // The tick is frame * 4800 / fps, so frame 100 at 29.97 gives 480000 / 29.97 = 16016.016 and
    // rounds to 16016. At 4800 fps a frame is exactly one tick, which lets the limits be written
    // as frame numbers.
    const Case cases[] = {
        {0, 30, 0},
        {30, 30, 4800},
        {1, 30, 160},
        {1, 9600, 1},      // exactly half a tick
        {-1, 9600, -1},
        {3, 9600, 2},      // 1.5 ticks
        {1, 7, 686},       // 685.71
        {100, 29.97, 16016},
        {0.5, 24, 100},    // fractional frames are allowed
        {2147483647, 4800, 2147483647},
        {-2147483648.0, 4800, -2147483647 - 1},
        {2147483648.0, 4800, std::nullopt},
        {-2147483649.0, 4800, std::nullopt},
        {1, 1e-300, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + " at " + std::to_string(c.fps));
        EXPECT_EQ(ticksFromFrame(c.frame, c.fps), c.ticks);
    }
}

TEST(TimeOptions, OptionsSelectOneTimeOrNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::optional<TimeValue> ticks;
        const char* error;
    };
    // No option at all selects tick 0. Without --fps the rate is 30, and with 24 frame 10 becomes
    // 10 * 4800 / 24 = 2000, wherever --fps stands. 447392.43 seconds would be tick 2147483664, 17
    // above the maximum. When two times conflict, the message starts with the one given later.
    const Case cases[] = {
        {{}, 0, ""},
        {{"--ticks", "-2147483648"}, -2147483647 - 1, ""},
        {{"--ticks", "2147483647"}, 2147483647, ""},
        {{"--ticks", "2147483648"}, std::nullopt,
         "--ticks: expected an integer tick count from -2147483648 to 2147483647, got \"2147483648\""},
        {{"--ticks", "-2147483649"}, std::nullopt,
         "--ticks: expected an integer tick count from -2147483648 to 2147483647, got \"-2147483649\""},
        {{"--ticks", "1.5"}, std::nullopt,
         "--ticks: expected an integer tick count from -2147483648 to 2147483647, got \"1.5\""},
        {{"--time", "2.5"}, 12000, ""},
        {{"--time", "-0.1"}, -480, ""},
        {{"--time", "447392.43"}, std::nullopt,
         "--time: expected seconds within the tick range -2147483648 to 2147483647, got \"447392.43\""},
        {{"--time", "nan"}, std::nullopt, "--time: expected a finite number of seconds, got \"nan\""},
        {{"--frame", "30"}, 4800, ""},
        {{"--frame", "10", "--fps", "24"}, 2000, ""},
        {{"--fps", "24", "--frame", "10"}, 2000, ""},
        {{"--frame", "1", "--fps", "9600"}, 1, ""},
        {{"--frame", "1e9"}, std::nullopt,
         "--frame: expected a frame within the tick range -2147483648 to 2147483647 at 30 fps, got \"1e9\""},
        {{"--frame", "inf"}, std::nullopt, "--frame: expected a finite frame number, got \"inf\""},
        {{"--frame", "1", "--fps", "0"}, std::nullopt,
         "--fps: expected a positive number of frames per second, got \"0\""},
        {{"--frame", "1", "--fps", "-24"}, std::nullopt,
         "--fps: expected a positive number of frames per second, got \"-24\""},
        {{"--fps", "24"}, std::nullopt, "--fps: applies only to --frame"},
        {{"--ticks", "5", "--time", "1"}, std::nullopt,
         "--time: cannot be combined with --ticks; give at most one of --ticks, --time and --frame"},
        {{"--frame", "5", "--ticks", "1"}, std::nullopt,
         "--ticks: cannot be combined with --frame; give at most one of --ticks, --time and --frame"},
        {{"--time", "1", "--time", "2"}, std::nullopt, "--time: given more than once"},
    };
    for (const Case& c : cases) {
        // The arguments serve as the label because the successful cases all share an empty error
        // text.
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        Outcome o = resolve(c.args);
        // Both members are compared, so a failing case must yield no tick and a successful one no
        // message.
        EXPECT_EQ(o.ticks, c.ticks);
        EXPECT_EQ(o.error, c.error);
    }
}
