// The options of one subcommand, declared against the variables they fill.
//
//   OptionParser options;
//   options.integer("--tile", settings.tiles, 1, 16);
//   options.text("--out", outPath);
//   OptionParser::Result r = options.parse(args);
//
// Accepted forms: "--name VALUE" and "--name=VALUE" for options with a value,
// "--name" alone for flags. "--help" or "-h" anywhere before "--" asks for the
// usage text, whatever else is wrong. Other arguments (and "-" alone) are
// positional; after "--" every argument is. A following argument that begins
// with "--" is not taken as a value: "--out --tile 2" is a missing value, and
// "--out=--odd" the way to say it. Each option may be given once unless it is
// declared repeatable. Errors are one line that begins with the option's name:
//   --tile: expected an integer from 1 to 16, got "17"
// An unknown option's line names the nearest declared ones:
//   --tiles: unknown option; did you mean --tile?
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/MessageText.h"

namespace pelagon::cli {

// Text quoted for an error message, as io::quote writes it.
using io::quote;

class OptionParser {
public:
    // Takes an option's value. Returns nothing when the value was taken, or the
    // error, which the parser prefixes with "--name: ".
    using Handler = std::function<std::optional<std::string>(std::string_view value)>;

    enum class Repeat { Once, Many };

    // Any value, checked by the handler.
    void value(std::string name, Handler handler, Repeat repeat = Repeat::Once);
    // A flag: true when given.
    void flag(std::string name, bool& target);
    // An integer from lo to hi.
    void integer(std::string name, int& target, int lo, int hi);
    // A finite number, rounded once to the target's precision.
    void real(std::string name, float& target);
    void real(std::string name, double& target);
    // A non-empty text.
    void text(std::string name, std::string& target);
    // A non-empty text per occurrence, in the order given.
    void list(std::string name, std::vector<std::string>& target);
    // The next positional argument, named label in messages ("FILE"). Required
    // positionals must be declared before optional ones.
    void positional(std::string label, std::string& target, bool required = true);

    struct Result {
        enum class Kind { Ok, Help, Error };
        Kind kind = Kind::Ok;
        std::string message;  // the error, for Kind::Error
    };

    // Parses the arguments that follow the subcommand's name. Handlers run in the
    // order the options are given; parsing stops at the first error.
    Result parse(const std::vector<std::string>& args);

    // Whether the option was given in the last parse.
    bool given(std::string_view name) const;

private:
    struct Option {
        std::string name;
        bool takesValue = true;
        Repeat repeat = Repeat::Once;
        Handler handler;
        int count = 0;
    };
    struct Positional {
        std::string label;
        std::string* target;
        bool required;
    };

    Option* find(std::string_view name);
    const Option* find(std::string_view name) const;
    void add(Option option);
    // The declared options nearest to an unknown name, as "--a" or "--a or
    // --b", or nothing when none is near.
    std::string nearest(std::string_view name) const;

    std::vector<Option> options;
    std::vector<Positional> positionals;
};

}  // namespace pelagon::cli
