/*
 * Pins down how a list of arguments becomes typed variables plus one result: a kind and, for
 * errors, a single line of text. Options are first registered with the variables they fill, then
 * parse is called, and the variables are read afterwards. The case table looks only at the result;
 * the later tests look at the variables, at using one parser twice, at positionals and at the
 * escaping that keeps a message on one line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli/OptionParser.h"

using pelagon::cli::OptionParser;
using pelagon::cli::quote;
using Kind = OptionParser::Result::Kind;

namespace {

// One of each kind of option, as a subcommand would declare them.
struct Declared {
    // These starting values act as the defaults: an option that is absent or refused leaves its
    // variable as it is here.
    int subs = 7;
    float height = 200.0f;
    bool quiet = false;
    std::string out = "ocean.obj";
    std::vector<std::string> keys;
    std::string file;
    // Writes into the members above, so it belongs to this very object: the parser in a copy would
    // still fill the variables of the original.
    OptionParser parser;

    Declared() {
        // Both limits are inclusive: 1 and 14 are allowed, 0 and 15 are refused.
        parser.integer("--grid-subs", subs, 1, 14);
        parser.real("--wave-height", height);
        parser.flag("--quiet", quiet);
        parser.text("--out", out);
        parser.list("--key", keys);
        // The false makes FILE optional; when that argument is left out, a missing positional is
        // an error.
        parser.positional("FILE", file, false);
    }
};

struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::string message;  // for errors
};

}  // namespace

TEST(OptionParser, AcceptsOrRefusesWithOneLineNamingTheOption) {
    // A word starting with "--" is not taken as a value, so "--grid-subs --quiet" lacks one, while
    // "-3.5" is accepted. 1e39 is refused because it exceeds the largest float, about 3.4e38.
    // "--qt" is three deletions from "--quiet", one too many for a suggestion. "--wave" is seven
    // edits short of "--wave-height" and is matched only as its beginning, but "--gr" gets no
    // suggestion although "--grid-subs" begins with it.
    const Case cases[] = {
        {{}, Kind::Ok, ""},
        {{"--grid-subs", "3"}, Kind::Ok, ""},
        {{"--grid-subs=3"}, Kind::Ok, ""},
        {{"--wave-height", "-3.5"}, Kind::Ok, ""},  // a negative number is a value
        {{"--key", "a", "--key=b"}, Kind::Ok, ""},
        {{"scene.json"}, Kind::Ok, ""},
        {{"--", "--quiet"}, Kind::Ok, ""},  // after "--", a positional
        {{"--grid-subs", "15"}, Kind::Error, "--grid-subs: expected an integer from 1 to 14, got \"15\""},
        {{"--grid-subs=0"}, Kind::Error, "--grid-subs: expected an integer from 1 to 14, got \"0\""},
        {{"--grid-subs", "7.0"}, Kind::Error, "--grid-subs: expected an integer from 1 to 14, got \"7.0\""},
        {{"--grid-subs="}, Kind::Error, "--grid-subs: expected an integer from 1 to 14, got \"\""},
        {{"--grid-subs"}, Kind::Error, "--grid-subs: missing value"},
        {{"--grid-subs", "--quiet"}, Kind::Error, "--grid-subs: missing value"},
        {{"--wave-height", "nan"}, Kind::Error, "--wave-height: expected a finite number, got \"nan\""},
        {{"--wave-height", "1e39"}, Kind::Error, "--wave-height: expected a finite number, got \"1e39\""},
        {{"--grid-subs", "1", "--grid-subs", "2"}, Kind::Error, "--grid-subs: given more than once"},
        {{"--quiet=yes"}, Kind::Error, "--quiet: takes no value"},
        {{"--out="}, Kind::Error, "--out: expected a non-empty value"},
        {{"--bogus"}, Kind::Error, "--bogus: unknown option"},
        {{"--bogus=1"}, Kind::Error, "--bogus: unknown option"},
        {{"-q"}, Kind::Error, "-q: unknown option"},
        // An unknown option names the nearest ones: one or two edits away
        // (a swap of neighbours is one), else those it begins.
        {{"--grid-sub", "3"}, Kind::Error, "--grid-sub: unknown option; did you mean --grid-subs?"},
        {{"--qiuet"}, Kind::Error, "--qiuet: unknown option; did you mean --quiet?"},
        {{"-out=x"}, Kind::Error, "-out: unknown option; did you mean --out?"},
        {{"--wave-hieght=2"}, Kind::Error, "--wave-hieght: unknown option; did you mean --wave-height?"},
        {{"--wave"}, Kind::Error, "--wave: unknown option; did you mean --wave-height?"},
        {{"--grid"}, Kind::Error, "--grid: unknown option; did you mean --grid-subs?"},
        {{"--qt"}, Kind::Error, "--qt: unknown option"},
        {{"--gr"}, Kind::Error, "--gr: unknown option"},
        {{"a.json", "b.json"}, Kind::Error, "unexpected argument \"b.json\""},
        {{"--grid-subs", "1\n2"}, Kind::Error, "--grid-subs: expected an integer from 1 to 14, got \"1\\x0A2\""},
        // Help wins over anything else before "--".
        {{"--grid-subs", "99", "--help"}, Kind::Help, ""},
        {{"-h", "--bogus"}, Kind::Help, ""},
        {{"x", "--", "--help"}, Kind::Error, "unexpected argument \"--help\""},
    };
    for (const Case& c : cases) {
        std::string joined;
        // Quoted, so the trace shows where each argument ends and a newline inside one stays
        // visible.
        for (const std::string& a : c.args) joined += quote(a) + " ";
        SCOPED_TRACE(joined);
        // A new set for each case, since parse writes into the variables.
        Declared d;
        OptionParser::Result r = d.parser.parse(c.args);
        EXPECT_EQ(r.kind, c.kind);
        // Compared for each kind, so Ok and Help must come with an empty message.
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(OptionParser, FillsTargetsInTheOrderGiven) {
    Declared d;
    // Mixes both ways of giving a value, a repeated list option and a positional at the end. "+14"
    // shows that a leading plus sign is accepted, here on the highest value allowed.
    OptionParser::Result r = d.parser.parse(
        {"--key", "wave-height@0=100", "--quiet", "--out=-", "--key", "wave-height@4800=300",
         "--grid-subs", "+14", "in.json"});
    ASSERT_EQ(r.kind, Kind::Ok) << r.message;
    EXPECT_EQ(d.subs, 14);
    EXPECT_TRUE(d.quiet);
    EXPECT_EQ(d.out, "-");
    // A list option may be repeated, unlike "--grid-subs", and keeps its values in command-line
    // order.
    EXPECT_EQ(d.keys, (std::vector<std::string>{"wave-height@0=100", "wave-height@4800=300"}));
    EXPECT_EQ(d.file, "in.json");
    EXPECT_TRUE(d.parser.given("--out"));
    // given separates an option that was left out from one that was given its default value.
    EXPECT_FALSE(d.parser.given("--wave-height"));
    EXPECT_EQ(d.height, 200.0f);  // untouched without the option
}

TEST(OptionParser, ARefusedValueLeavesItsTargetAlone) {
    Declared d;
    EXPECT_EQ(d.parser.parse({"--grid-subs", "15"}).kind, Kind::Error);
    // Still the starting value: 15 is checked against the range before anything is stored.
    EXPECT_EQ(d.subs, 7);
    // A second parse starts afresh: options count from zero again.
    EXPECT_EQ(d.parser.parse({"--grid-subs", "3"}).kind, Kind::Ok);
    EXPECT_EQ(d.subs, 3);
}

TEST(OptionParser, RequiredPositionalIsNamedWhenMissing) {
    std::string file;
    OptionParser parser;
    parser.positional("FILE", file);
    OptionParser::Result r = parser.parse({});
    EXPECT_EQ(r.kind, Kind::Error);
    EXPECT_EQ(r.message, "missing FILE");
    // The same parser is used again after its error, so the earlier failure must not carry over.
    EXPECT_EQ(parser.parse({"-"}).kind, Kind::Ok);  // "-" alone is a positional
    EXPECT_EQ(file, "-");
}

TEST(OptionParser, QuoteEscapesWhatWouldBreakTheLine) {
    EXPECT_EQ(quote("plain"), "\"plain\"");
    // A quote and a backslash each get a backslash in front; the doubled ones here are the C++
    // spelling of that.
    EXPECT_EQ(quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // Control characters become \x and two upper-case hex digits. 0x7F is among them, though it
    // lies above the printable characters rather than below.
    EXPECT_EQ(quote(std::string("\t\r\x7F", 3)), "\"\\x09\\x0D\\x7F\"");
    // Bytes from 0x80 up are copied as they are: 0xC3 0xA9 is one accented letter in UTF-8, and
    // escaping its bytes would make it unreadable.
    EXPECT_EQ(quote("h\xC3\xA9"), "\"h\xC3\xA9\"");  // UTF-8 passes through
}
