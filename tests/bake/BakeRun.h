// Runs pelagon bake in this process, as the program would, into a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/Subcommand.h"
#include "tools/pelagon/BakeCommand.h"

namespace pelagon::testing {

// A command's streams go to temporary files while it runs and are read back whole into out and err
// once it has returned. The code stays -1 until then.
struct CommandRun {
    int code = -1;
    std::string out, err;
};

// Takes over the stream and closes it, so the caller must not use it again. The command leaves the
// position at the end of what it wrote, so without the rewind nothing would be read.
inline std::string readStream(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The arguments come by value because the plug-in option is put in front of the caller's own.
inline CommandRun runSubcommand(const cli::Subcommand& command, std::vector<std::string> args) {
    args.insert(args.begin(), {"--plugin", PELAGON_TEST_PLUGIN});
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    cli::Invocation call(command, args, out, err);
    CommandRun run;
    run.code = command.run(call);
    run.out = readStream(out);
    run.err = readStream(err);
    return run;
}

inline CommandRun runBake(std::vector<std::string> args) {
    static const cli::Subcommand bake = {"bake", tool::bakeSummary, tool::bakeUsage, tool::runBake};
    return runSubcommand(bake, std::move(args));
}

// Binary mode keeps the bytes as they are on disk. A file that does not open gives an empty
// string, not a failure.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own for each test and run (two runs of one suite at once,
// from two build folders, never share it), removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    // A fixture that overrides SetUp must call this one first, since scratch is empty until it has
    // run.
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = std::filesystem::path(::testing::TempDir()) /
                  (std::string("bake-") + info->test_suite_name() + "-" + info->name() + "-" +
                   std::to_string(std::random_device{}()));
        // Clears what a run that drew the same random number may have left behind.
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    // Only forms the path; creating the folder is left to the test or to the command it runs.
    std::string folder(const std::string& name) const { return (scratch / name).string(); }

    std::filesystem::path scratch;
};

}  // namespace pelagon::testing
