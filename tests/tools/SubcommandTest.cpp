/*
 * Runs dispatch on small tables of fake subcommands and checks which command ran, with which
 * arguments, the exit code and the text on both streams. The commands in the main table report
 * through the globals ran and ranWith, which run clears before it dispatches. The helpers put the
 * program name in front of the arguments, hand dispatch temporary files as streams and read them
 * back into an Outcome. Code 0 is success, 1 a failure of the command or its output, and 2 a
 * command line that was not accepted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/cli/Subcommand.h"

using pelagon::cli::dispatch;
using pelagon::cli::Invocation;
using pelagon::cli::OptionParser;
using pelagon::cli::Program;
using pelagon::cli::Subcommand;

namespace {

// What the fake subcommands saw.
std::string ran;
// The subcommands receive nothing but the Invocation, so they report through globals. An empty ran
// after a call to run means that no command got as far as record.
std::vector<std::string> ranWith;

int record(Invocation& call) {
    ran = call.command().name;
    ranWith = call.args();
    return 0;
}

// Parses like a real subcommand: one integer option.
int parsing(Invocation& call) {
    int n = 0;
    OptionParser options;
    // The range gives three outcomes to test: 4 is refused by the parser with code 2, 3 parses but
    // makes the command fail with code 1, and 2 reaches record.
    options.integer("--n", n, 1, 3);
    // A value here means the command line is already settled, and it becomes the exit code. For
    // "--n 4" that is 2, and since record is skipped, ran stays empty.
    if (std::optional<int> done = call.parse(options)) return *done;
    if (n == 3) return call.fail("three is too many");
    return record(call);
}

// "scene" is a command and also the first word of two longer names, so a match on the first word
// alone cannot decide between them.
const Subcommand table[] = {
    {"mesh", "write a mesh", "usage: pelagon mesh [--n N]\n", parsing},
    {"scene new", "make a scene", "usage: pelagon scene new\n", record},
    {"scene show", "show a scene", "usage: pelagon scene show FILE", record},  // no final newline
    {"scene", "the scene itself", "usage: pelagon scene\n", record},
};
const Program program = {"pelagon", "9.8.7", "test program"};

struct Outcome {
    int code;
    std::string out, err;
};

// The rewind is needed because the position is at the end after writing, and C requires
// repositioning between writing and reading the same stream. The file is closed here, so each
// stream can be drained only once.
std::string drain(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

Outcome run(std::vector<std::string> args) {
    ran.clear();
    ranWith.clear();
    args.insert(args.begin(), "pelagon");
    std::vector<const char*> argv;
    // The pointers refer to the strings in args, so args must not be changed between this loop and
    // the end of dispatch.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // argv holds exactly argc pointers and no closing null as in main, so dispatch has to go by
    // the count.
    int code = dispatch(program, table, std::size(table), static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, drain(out), drain(err)};
}

}  // namespace

TEST(Subcommand, RunsTheLongestMatchingNameWithTheRestOfTheArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* command;
        std::vector<std::string> rest;
    };
    // Names are matched by whole words: "scene news" begins with the letters of "scene new" but
    // runs "scene" with "news" as its argument. In "scene show new" the last word stays an
    // argument although it also occurs in a command name.
    const Case cases[] = {
        {{"mesh"}, "mesh", {}},
        {{"mesh", "--n", "2"}, "mesh", {"--n", "2"}},
        {{"scene", "new", "--out", "s.json"}, "scene new", {"--out", "s.json"}},
        {{"scene", "show", "new"}, "scene show", {"new"}},
        {{"scene", "--x"}, "scene", {"--x"}},
        {{"scene", "news"}, "scene", {"news"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(ran, c.command);
        EXPECT_EQ(ranWith, c.rest);
        EXPECT_EQ(r.out + r.err, "");
    }
}

TEST(Subcommand, AnswersHelpAndVersion) {
    Outcome overview = run({"--help"});
    EXPECT_EQ(overview.code, 0);
    EXPECT_EQ(overview.err, "");
    // The descriptions line up two spaces after the longest name: "scene show" has 10 characters,
    // so "mesh" with 4 is followed by 8 spaces.
    for (const char* line : {"  mesh        write a mesh\n", "  scene new   make a scene\n",
                             "  scene show  show a scene\n", "pelagon 9.8.7: test program\n"})
        EXPECT_NE(overview.out.find(line), std::string::npos) << line;
    EXPECT_EQ(run({"-h"}).out, overview.out);
    EXPECT_EQ(run({"help"}).out, overview.out);

    EXPECT_EQ(run({"--version"}).out, "pelagon 9.8.7\n");

    Outcome usage = run({"mesh", "--help"});
    EXPECT_EQ(usage.code, 0);
    EXPECT_EQ(usage.out, "usage: pelagon mesh [--n N]\n");
    EXPECT_EQ(ran, "");  // help does not run the command
    // The 9 is outside 1 to 3 and would be an error by itself, but a request for help later on the
    // line takes precedence.
    EXPECT_EQ(run({"mesh", "--n", "9", "-h"}).out, usage.out);
    EXPECT_EQ(run({"help", "mesh"}).out, usage.out);
    // The table entry for this usage has no final newline, yet the output has one, while the usage
    // of mesh, which brings its own, does not get a second.
    EXPECT_EQ(run({"help", "scene", "show"}).out, "usage: pelagon scene show FILE\n");
}

TEST(Subcommand, WrongCommandLinesGetOneLineAndCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    // Until a command is matched, messages start with the program name alone; afterwards the
    // command name follows it. The case with 3 has code 1 because its line parsed and the command
    // itself refused the value.
    const Case cases[] = {
        {{"frob"}, 2, "pelagon: unknown subcommand \"frob\"; see \"pelagon --help\"\n"},
        {{"--frob"}, 2, "pelagon: --frob: unknown option; see \"pelagon --help\"\n"},
        {{"help", "frob"}, 2, "pelagon: unknown subcommand \"frob\"\n"},
        {{"mesh", "--bogus"}, 2, "pelagon mesh: --bogus: unknown option\n"},
        {{"mesh", "--n", "4"}, 2, "pelagon mesh: --n: expected an integer from 1 to 3, got \"4\"\n"},
        {{"mesh", "--n", "3"}, 1, "pelagon mesh: three is too many\n"},
        // Control characters from the command line stay escaped: one line.
        {{"mesh", "--bo\ngus\r"}, 2, "pelagon mesh: --bo\\x0Agus\\x0D: unknown option\n"},
        {{"--fr\nob"}, 2, "pelagon: --fr\\x0Aob: unknown option; see \"pelagon --help\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ran, "");
    }
    // With no arguments the usage text goes to the error stream with code 2, whereas the same
    // program asked for help answers on standard output with code 0.
    Outcome none = run({});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("usage: pelagon <command>"), std::string::npos);
    EXPECT_EQ(none.out, "");
}

TEST(Subcommand, AGroupOfNamesListsItsMembers) {
    // There is no plain "scene" entry here, so the word only names a group and dispatch must
    // answer for it. In the main table "scene frob" would run "scene" with one argument instead.
    const Subcommand grouped[] = {
        {"scene new", "make a scene", "usage: new\n", record},
        {"scene show", "show a scene", "usage: show\n", record},
        {"mesh", "write a mesh", "usage: mesh\n", record},
    };
    auto runGrouped = [&](std::vector<const char*> argv) {
        argv.insert(argv.begin(), "pelagon");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int code = dispatch(program, grouped, std::size(grouped), static_cast<int>(argv.size()),
                            argv.data(), out, err);
        return Outcome{code, drain(out), drain(err)};
    };
    Outcome bare = runGrouped({"scene"});
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.err, "pelagon scene: expected a subcommand; see \"pelagon scene --help\"\n");
    Outcome wrong = runGrouped({"scene", "frob"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_EQ(wrong.err, "pelagon scene: unknown subcommand \"frob\"; see \"pelagon scene --help\"\n");
    Outcome list = runGrouped({"scene", "--help"});
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("scene new"), std::string::npos);
    EXPECT_NE(list.out.find("scene show"), std::string::npos);
    // The missing mesh separates the list of the group from the overview of all commands.
    EXPECT_EQ(list.out.find("mesh"), std::string::npos);
    EXPECT_EQ(runGrouped({"help", "scene"}).out, list.out);
}

// A command that printed its answer succeeds only if the answer was written.
TEST(Subcommand, StandardOutputThatCannotBeWrittenFailsTheCommand) {
    const Subcommand printing[] = {
        {"show", "print something", "usage: show\n", [](Invocation& call) {
             std::fputs("an answer\n", call.out);
             return 0;
         }},
        {"fail", "print and fail", "usage: fail\n", [](Invocation& call) {
             std::fputs("half an answer\n", call.out);
             return call.fail("it went wrong");
         }},
    };
    // Leaves out open, because the caller uses one stream for two runs and closes it itself. Its
    // content is not read back, so the out member of the Outcome is always empty.
    auto runTo = [&](const char* name, std::FILE* out) {
        const char* argv[] = {"pelagon", name};
        std::FILE* err = std::tmpfile();
        int code = dispatch(program, printing, std::size(printing), 2, argv, out, err);
        return Outcome{code, "", drain(err)};
    };
    // Opening this device succeeds but writing to it fails for lack of space. The short text may
    // first rest in the stream's buffer, so fputs can report success and the error appear only on
    // a flush.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    Outcome lost = runTo("show", full);
    EXPECT_EQ(lost.code, 1);
    EXPECT_EQ(lost.err, "pelagon show: cannot write standard output: No space left on device\n");
    // A failure already reported is not reported twice.
    Outcome failed = runTo("fail", full);
    std::fclose(full);
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.err, "pelagon fail: it went wrong\n");

    // The counterpart to the runs above: the same command succeeds on a writable stream, so the
    // earlier failure came from the stream.
    std::FILE* file = std::tmpfile();
    Outcome written = runTo("show", file);
    std::fclose(file);
    EXPECT_EQ(written.code, 0);
    EXPECT_EQ(written.err, "");
}
