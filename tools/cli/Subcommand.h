// The program's table of subcommands, and dispatch to them.
//
// A subcommand is a row of the table: its name, a one-line summary for
// "pelagon --help", its usage text for "pelagon <name> --help", and the function
// that runs it. A name may have several words ("scene new", "scene show"); the
// longest name that the arguments begin with wins. To add a subcommand, write
// its usage text and run function and add a row to the table in main.cpp:
//
//   int runInfo(Invocation& call) {
//       std::string plugin;
//       OptionParser options;
//       options.text("--plugin", plugin);
//       if (std::optional<int> done = call.parse(options)) return *done;
//       ...
//       if (failed) return call.fail("cannot load " + quote(plugin) + ": " + why);
//       return kExitSuccess;
//   }
//
// Exit codes: 0 success, 1 the work failed, 2 the command line was wrong.
// Every message is one line on standard error, prefixed "pelagon <name>: ".
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/OptionParser.h"
#include "tools/cli/UsageText.h"

namespace pelagon::cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class Invocation;

struct Subcommand {
    const char* name;     // "mesh", "scene new"
    const char* summary;  // one line, no final period
    UsageText usage;      // the full text "pelagon <name> --help" prints
    int (*run)(Invocation& call);
};

// One run of a subcommand: its arguments and where its messages go.
class Invocation {
public:
    Invocation(const Subcommand& command, std::vector<std::string> args, std::FILE* out,
               std::FILE* err, std::string programName = "pelagon");

    const Subcommand& command() const { return *cmd; }
    // The arguments after the subcommand's name.
    const std::vector<std::string>& args() const { return arguments; }
    // "pelagon <name>", the prefix of every message.
    std::string prefix() const;

    // Parses the arguments. Nothing when the command should go on; otherwise the
    // exit code, after printing the usage text (for --help) or the error.
    std::optional<int> parse(OptionParser& options);

    // Prints "pelagon <name>: message" and returns kExitUsage.
    int usageError(std::string_view message);
    // Prints "pelagon <name>: message" and returns kExitFailure.
    int fail(std::string_view message);

    std::FILE* out;  // standard output, unless a test redirects it
    std::FILE* err;  // standard error, likewise

private:
    const Subcommand* cmd;
    std::vector<std::string> arguments;
    std::string program;
};

// What the program is called and which version it is, for the top-level texts.
struct Program {
    const char* name;     // "pelagon"
    const char* version;  // "1.0.0"
    const char* summary;  // one line for "pelagon --help"
};

// Runs the subcommand that argv names (argv[0] is the program), or answers
// --help, -h, "help [NAME...]" and --version. An unknown subcommand, or none, is
// a usage error. Returns the exit code.
int dispatch(const Program& program, const Subcommand* table, std::size_t count, int argc,
             const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace pelagon::cli
