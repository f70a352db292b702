// Scenes no rollout would save, through every command that turns the surface
// into numbers of its own: a mesh, the plan and the files of a bake, a loop, a
// preview and a height image. Each runs as the program, so that a sanitizer
// build stops it at the first undefined conversion (a NaN or a value beyond
// int turned into an index, a count or a pixel). The mesh and the scene keep
// the non-finite vertices and values the README documents; a command that
// cannot use a value refuses it in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/bake/BakeRun.h"
#include "tests/bake/ProgramRun.h"
#include "tests/wave/HostileInput.h"

using namespace pelagon::testing;
namespace hostile = pelagon::hostile;

namespace pelagon::hostile {
// The parameter's name in the test's listing.
inline void PrintTo(const FloatParameter& p, std::ostream* os) { *os << p.name; }
}  // namespace pelagon::hostile

namespace {

// The scene of one object at grid 2^2 with a loop of 0.1 s (three frames at
// 30 fps), one value replaced.
nlohmann::ordered_json baseScene(const std::filesystem::path& scratch) {
    const ProcessRun made =
        runProgram(scratch, {"scene", "new", "--grid-subs", "2", "--loop-time", "0.1", "--out", "base.json"});
    EXPECT_EQ(made.code, 0) << made.err;
    return nlohmann::ordered_json::parse(readFile(scratch / "base.json"));
}

nlohmann::ordered_json floatValue(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return double(v);
}

// What a command may do with a hostile scene: finish (0), refuse the command
// line (2) or fail its work (1), with one line; never die of a signal.
struct Command {
    const char* name;
    std::vector<std::string> args;
    bool mustFinish;  // the documented outputs of any value: exit 0
};

// The bake of the scene's loop covers the plan, every format, the closing
// frame and the sidecar; its OBJ files are the mesh's.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"mesh", {"mesh", "--scene", "s.json", "--out", "m.obj"}, true},
        {"bake", {"bake", "--scene", "s.json", "--loop", "--format", "obj,pc2,mdd,exr,png", "--quiet", "--out", "b"}, false},
        {"preview", {"preview", "--scene", "s.json", "--width", "32", "--height", "18", "--out", "p.png"}, false},
        {"height image", {"preview", "--scene", "s.json", "--heightmap", "--tile", "2", "--out", "h.png"}, false},
    };
    return list;
}

// Of the hostile floats, those that take different paths through the tools:
// NaN, both infinities, both ends of the range, a denormal, zero, a negative.
bool takesItsOwnPath(const hostile::HostileFloat& h) {
    for (const char* name : {"nan", "inf", "-inf", "max", "-max", "1e-40", "0", "-1000"}) {
        if (std::string(h.name) == name) return true;
    }
    return false;
}

// With a hostile loop time the loop would be refused, or run for 30000 frames
// (-1000 s): the bake then makes frames 0 to 2.
void runAll(const std::filesystem::path& scratch, const nlohmann::ordered_json& scene, const std::string& what,
            bool ownFrames) {
    { std::ofstream(scratch / "s.json") << scene.dump(2); }
    for (const Command& c : commands()) {
        std::vector<std::string> args = c.args;
        if (auto loop = std::find(args.begin(), args.end(), "--loop"); ownFrames && loop != args.end()) {
            *loop = "0-2";
            args.insert(loop, "--frames");
        }
        const ProcessRun run = runProgram(scratch, args);
        const std::string where = what + ", " + c.name + ": ";
        EXPECT_EQ(run.signal, 0) << where << "killed by signal " << run.signal << ": " << run.err.substr(0, 2000);
        if (c.mustFinish) {
            EXPECT_EQ(run.code, 0) << where << run.err;
        } else {
            EXPECT_TRUE(run.code == 0 || run.code == 1 || run.code == 2) << where << "exit " << run.code;
        }
        if (run.code != 0) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << where << run.err;
        }
        std::filesystem::remove_all(scratch / "b");
    }
}

class HostileScene : public ScratchTest, public ::testing::WithParamInterface<hostile::FloatParameter> {};

}  // namespace

// The hostile floats in one parameter of the scene.
TEST_P(HostileScene, EveryCommandFinishesOrRefusesInOneLine) {
    const hostile::FloatParameter p = GetParam();
    nlohmann::ordered_json base = baseScene(scratch);
    ASSERT_TRUE(base["objects"][0]["block"]["parameters"].contains(p.name));
    for (const hostile::HostileFloat& h : hostile::kHostileFloats) {
        if (!takesItsOwnPath(h)) continue;
        nlohmann::ordered_json scene = base;
        scene["objects"][0]["block"]["parameters"][p.name]["value"] = floatValue(h.value);
        runAll(scratch, scene, std::string(p.name) + " " + h.name, std::string(p.name) == "loopTime");
    }
}

INSTANTIATE_TEST_SUITE_P(, HostileScene, ::testing::ValuesIn(hostile::kFloatParameters),
                         [](const ::testing::TestParamInfo<hostile::FloatParameter>& row) {
                             return std::string(row.param.name);
                         });

// The loop's frame count comes from the scene's loop time: the same refusal,
// whatever the value, as for the command line's.
TEST_F(ScratchTest, ALoopTimeThatGivesNoFrameCountIsRefusedInTheLoopsWords) {
    nlohmann::ordered_json base = baseScene(scratch);
    struct Case {
        float loopTime;
        const char* message;
    };
    const Case cases[] = {
        {NAN, "pelagon bake: --loop: the loop time nan s at 30 fps is not a number of frames\n"},
        {INFINITY, "pelagon bake: --loop: the loop time inf s at 30 fps has too many frames\n"},
        {-INFINITY, "pelagon bake: --loop: the loop time -inf s at 30 fps has too many frames\n"},
        {3.4028235e38f, "pelagon bake: --loop: the loop time 3.4028235e+38 s at 30 fps has too many frames\n"},
        {1e-45f, "pelagon bake: --loop: the loop time 1e-45 s at 30 fps is shorter than one frame\n"},
    };
    for (const Case& c : cases) {
        nlohmann::ordered_json scene = base;
        scene["objects"][0]["block"]["parameters"]["loopTime"]["value"] = floatValue(c.loopTime);
        { std::ofstream(scratch / "s.json") << scene.dump(2); }
        for (bool dryRun : {true, false}) {
            std::vector<std::string> args = {"bake", "--scene", "s.json", "--loop", "--out", "l"};
            if (dryRun) args.push_back("--dry-run");
            const ProcessRun run = runProgram(scratch, args);
            EXPECT_EQ(run.code, 2) << c.message;
            EXPECT_EQ(run.err, c.message);
            EXPECT_FALSE(std::filesystem::exists(scratch / "l")) << c.message;
        }
    }
    // The same words for a loop time from the command line.
    const ProcessRun run = runProgram(
        scratch, {"bake", "--grid-subs", "2", "--loop-time", "3.4028235e38", "--loop", "--dry-run", "--out", "l"});
    EXPECT_EQ(run.err, "pelagon bake: --loop: the loop time 3.4028235e+38 s at 30 fps has too many frames\n");
}
