/*
 * Maps a command line to a row of the subcommand table, runs it and settles the exit code.
 * dispatch() answers the program-level requests first, then matches the leading words against the
 * names; the words after the match go into an Invocation, through which the row's function parses
 * its options and reports errors. Messages go to err through printLine(), requested help goes to
 * out. Successful results pass through written(), which turns them into failures when the output
 * could not be flushed.
 */
#include "tools/cli/Subcommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "io/MessageText.h"

namespace pelagon::cli {
namespace {

// Splits at spaces and drops empty pieces, so doubled, leading or trailing spaces add no words and
// an empty name gives none.
std::vector<std::string> words(std::string_view name) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find(' ', start);
        if (end == std::string_view::npos) end = name.size();
        if (end > start) out.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// How many leading words of name the arguments (from first on) repeat.
std::size_t matchedWords(const std::vector<std::string>& name, const std::vector<std::string>& args,
                         std::size_t first) {
    // Words must match whole: against the name "scene new", the arguments "scene show" match one
    // word and "scenes new" none.
    std::size_t n = 0;
    while (n < name.size() && first + n < args.size() && args[first + n] == name[n]) ++n;
    return n;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// A message is one line, whatever it quotes: control characters that reach it
// from a path or an argument (a newline in a file name, a NUL) are written the
// way quote() writes them, "\x0A".
void printLine(std::FILE* stream, const std::string& prefix, std::string_view message) {
    const std::string line = prefix + ": " + io::oneLine(message) + '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
}

// The commands whose names begin with the given words, with their summaries.
void printCommands(std::FILE* stream, const Subcommand* table, std::size_t count,
                   const std::vector<std::string>& group) {
    // The width is taken over the whole table, so the summaries start in the same column whether
    // all commands or one group is listed.
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) width = std::max(width, std::string(table[i].name).size());
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::string> name = words(table[i].name);
        // The roles are swapped here: the group's words are the pattern and the row's name stands
        // for the arguments. An empty group keeps every row, since 0 < 0 is false.
        if (matchedWords(group, name, 0) < group.size()) continue;
        std::fprintf(stream, "  %-*s  %s\n", static_cast<int>(width), table[i].name, table[i].summary);
    }
}

void printOverview(std::FILE* stream, const Program& program, const Subcommand* table,
                   std::size_t count) {
    std::fprintf(stream,
                 "%s %s: %s\n"
                 "\n"
                 "usage: %s <command> [options]\n"
                 "       %s <command> --help     options of one command\n"
                 "       %s --version\n"
                 "\n"
                 "commands:\n",
                 program.name, program.version, program.summary, program.name, program.name,
                 program.name);
    printCommands(stream, table, count, {});
}

void printUsage(std::FILE* stream, const Subcommand& command) {
    const std::string usage = command.usage.text();
    std::fputs(usage.c_str(), stream);
    if (usage.empty() || usage.back() != '\n') std::fputc('\n', stream);
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// What a command printed must have reached standard output (not a full disk or
// a closed pipe) for it to succeed.
int written(int code, std::FILE* out, std::FILE* err, const std::string& prefix) {
    // A command that already failed keeps its code and gets no second message.
    if (code != kExitSuccess) return code;
    // Cleared so that strerror() does not report an older, unrelated error. If an earlier write
    // set the stream's error flag and this flush succeeds, errno may still be 0, and the message
    // falls back to "write error".
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out)) return code;
    printLine(err, prefix, std::string("cannot write standard output: ") +
                               (errno != 0 ? std::strerror(errno) : "write error"));
    return kExitFailure;
}

}  // namespace

Invocation::Invocation(const Subcommand& command, std::vector<std::string> args, std::FILE* o,
                       std::FILE* e, std::string programName)
    : out(o), err(e), cmd(&command), arguments(std::move(args)), program(std::move(programName)) {}

std::string Invocation::prefix() const { return program + " " + cmd->name; }

std::optional<int> Invocation::parse(OptionParser& options) {
    OptionParser::Result result = options.parse(arguments);
    switch (result.kind) {
    case OptionParser::Result::Kind::Ok:
        return std::nullopt;
    case OptionParser::Result::Kind::Help:
        // Help counts as success here; whether the text reached standard output is checked later,
        // by written() at the end of dispatch().
        printUsage(out, *cmd);
        return kExitSuccess;
    case OptionParser::Result::Kind::Error:
        break;
    }
    return usageError(result.message);
}

int Invocation::usageError(std::string_view message) {
    printLine(err, prefix(), message);
    return kExitUsage;
}

int Invocation::fail(std::string_view message) {
    printLine(err, prefix(), message);
    return kExitFailure;
}

int dispatch(const Program& program, const Subcommand* table, std::size_t count, int argc,
             const char* const* argv, std::FILE* out, std::FILE* err) {
    // An argc of 0 is raised to 1, which makes the range empty rather than reversed.
    std::vector<std::string> args(argv + 1, argv + std::max(argc, 1));
    const std::string name = program.name;
    if (args.empty()) {
        // Without a command the same overview is an error: it goes to err with kExitUsage, not to
        // out.
        printOverview(err, program, table, count);
        return kExitUsage;
    }
    if (isHelp(args[0])) {
        printOverview(out, program, table, count);
        return written(kExitSuccess, out, err, name);
    }
    if (args[0] == "--version") {
        std::fprintf(out, "%s %s\n", program.name, program.version);
        return written(kExitSuccess, out, err, name);
    }

    // "help NAME..." is "NAME... --help".
    std::size_t first = 0;
    bool help = false;
    if (args[0] == "help") {
        if (args.size() == 1) {
            printOverview(out, program, table, count);
            return written(kExitSuccess, out, err, name);
        }
        first = 1;
        help = true;
    }
    if (args[first].size() > 1 && args[first][0] == '-') {
        printLine(err, name, args[first] + ": unknown option; see \"" + name + " --help\"");
        return kExitUsage;
    }

    // The longest full name the arguments begin with, and failing that the
    // longest group of names they begin with.
    const Subcommand* best = nullptr;
    // With rows "scene new" and "scene show", the arguments "scene new a.txt" match 2 of 2 words
    // of the first, which becomes best, and 1 of 2 of the second, which raises groupWords to 1.
    // The strict comparison keeps the earlier row on a tie and never picks a name without words.
    std::size_t bestWords = 0, groupWords = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::string> n = words(table[i].name);
        std::size_t m = matchedWords(n, args, first);
        if (m == n.size() && m > bestWords) {
            best = &table[i];
            bestWords = m;
        }
        if (m < n.size()) groupWords = std::max(groupWords, m);
    }
    if (best == nullptr) {
        // groupWords may be 0, which leaves the group empty and the bare program name as the
        // message prefix.
        std::vector<std::string> group(args.begin() + first, args.begin() + first + groupWords);
        std::string where = group.empty() ? name : name + " " + join(group);
        std::size_t next = first + groupWords;
        // A group is listed for "help scene" and for "scene --help", but not for "help scene foo",
        // where a word is left over.
        bool listGroup = !group.empty() && ((help && next == args.size()) ||
                                            (next < args.size() && isHelp(args[next])));
        if (listGroup) {
            std::fprintf(out, "%s commands:\n", where.c_str());
            printCommands(out, table, count, group);
            return written(kExitSuccess, out, err, where);
        }
        if (next < args.size() && !help) {
            printLine(err, where, "unknown subcommand " + quote(args[next]) + "; see \"" + where +
                                      " --help\"");
        } else if (next < args.size()) {
            printLine(err, where, "unknown subcommand " + quote(args[next]));
        } else {
            printLine(err, where, "expected a subcommand; see \"" + where + " --help\"");
        }
        return kExitUsage;
    }

    // Drops the matched words, so for "scene new a.txt" the command sees only "a.txt".
    Invocation call(*best, std::vector<std::string>(args.begin() + first + bestWords, args.end()),
                    out, err, name);
    if (help) {
        // Prints the usage without running the command or parsing the remaining arguments.
        printUsage(out, *best);
        return written(kExitSuccess, out, err, call.prefix());
    }
    // The commands that make a grid say which grid did not fit; anything else
    // the allocator refuses ends the command the same way, unwound, so that no
    // temporary is left.
    int code = kExitFailure;
    try {
        code = best->run(call);
    } catch (const std::bad_alloc&) {
        code = call.fail("not enough memory");
    }
    return written(code, out, err, call.prefix());
}

}  // namespace pelagon::cli
