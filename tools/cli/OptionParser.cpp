/*
 * Matches a command line against declared options and writes the values into the caller's
 * variables. The declaring methods wrap a reference to the target in a handler that checks the
 * text and stores it; parse looks an option up by name, cuts out its value and runs that handler
 * at once. Targets are held by reference or pointer, so they have to outlive the last parse. What
 * is not declared before parse is unknown to it, and given answers from the counts parse leaves
 * behind.
 */
#include "tools/cli/OptionParser.h"

#include <algorithm>
#include <utility>

#include "tools/cli/Numbers.h"

namespace pelagon::cli {
namespace {

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
    // column 0 stand for an empty prefix, reached by deletions or insertions alone.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // Two swapped neighbours cost one edit instead of two substitutions: "--tiel" is 1
            // away from "--tile". Both indices must exceed 1 because the step looks two cells
            // back.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::string_view withoutDashes(std::string_view name) {
    // A name of dashes alone gives npos, which substr would throw on; capping it at the size
    // yields an empty view.
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

}  // namespace

std::string OptionParser::nearest(std::string_view name) const {
    // A misspelling of one or two characters (one in a name of five or fewer),
    // and failing that the options the name begins (three characters at least).
    const std::string_view core = withoutDashes(name);
    // The division makes 1 edit the limit up to five characters and 2 from six on. Dashes don't
    // count towards this length, but they do count in the distance below, so "-tile" is 1 away
    // from "--tile".
    const std::size_t allowed = std::clamp<std::size_t>(core.size() / 3, 1, 2);
    std::vector<std::string_view> best;
    std::size_t bestDistance = allowed + 1;
    for (const Option& o : options) {
        const std::size_t d = editDistance(name, o.name);
        // A strictly closer name discards the earlier ones; equally close names collect in
        // declaration order.
        if (d < bestDistance) best.clear(), bestDistance = d;
        if (d == bestDistance && d <= allowed) best.push_back(o.name);
    }
    // Catches abbreviations too short for the edit limit: "--phil" is 5 insertions from
    // "--philips-a" but begins it.
    if (best.empty() && core.size() >= 3) {
        for (const Option& o : options)
            if (withoutDashes(o.name).substr(0, core.size()) == core) best.push_back(o.name);
    }
    std::string text;
    // Joins as "--a", "--a or --b" or "--a, --b or --c".
    for (std::size_t i = 0; i < best.size(); ++i)
        text += (i == 0 ? "" : i + 1 == best.size() ? " or " : ", ") + std::string(best[i]);
    return text;
}

void OptionParser::add(Option option) { options.push_back(std::move(option)); }

// The pointer goes into the options vector, so a later add may invalidate it.
OptionParser::Option* OptionParser::find(std::string_view name) {
    for (Option& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

const OptionParser::Option* OptionParser::find(std::string_view name) const {
    for (const Option& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

void OptionParser::value(std::string name, Handler handler, Repeat repeat) {
    Option o;
    o.name = std::move(name);
    o.repeat = repeat;
    o.handler = std::move(handler);
    add(std::move(o));
}

void OptionParser::flag(std::string name, bool& target) {
    Option o;
    o.name = std::move(name);
    o.takesValue = false;
    // The handler only ever sets true; when the flag is absent the target keeps the value the
    // caller gave it.
    o.handler = [&target](std::string_view) -> std::optional<std::string> {
        target = true;
        return std::nullopt;
    };
    add(std::move(o));
}

void OptionParser::integer(std::string name, int& target, int lo, int hi) {
    value(std::move(name), [&target, lo, hi](std::string_view text) -> std::optional<std::string> {
        if (auto v = parseInteger(text, lo, hi)) {
            target = static_cast<int>(*v);
            return std::nullopt;
        }
        return "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi) +
               ", got " + quote(text);
    });
}

void OptionParser::real(std::string name, float& target) {
    value(std::move(name), [&target](std::string_view text) -> std::optional<std::string> {
        if (auto v = parseFloat(text)) {
            target = *v;
            return std::nullopt;
        }
        return "expected a finite number, got " + quote(text);
    });
}

void OptionParser::real(std::string name, double& target) {
    value(std::move(name), [&target](std::string_view text) -> std::optional<std::string> {
        if (auto v = parseDouble(text)) {
            target = *v;
            return std::nullopt;
        }
        return "expected a finite number, got " + quote(text);
    });
}

void OptionParser::text(std::string name, std::string& target) {
    value(std::move(name), [&target](std::string_view text) -> std::optional<std::string> {
        if (text.empty()) return std::string("expected a non-empty value");
        target = std::string(text);
        return std::nullopt;
    });
}

void OptionParser::list(std::string name, std::vector<std::string>& target) {
    value(
        std::move(name),
        [&target](std::string_view text) -> std::optional<std::string> {
            if (text.empty()) return std::string("expected a non-empty value");
            target.emplace_back(text);
            return std::nullopt;
        },
        Repeat::Many);
}

void OptionParser::positional(std::string label, std::string& target, bool required) {
    positionals.push_back({std::move(label), &target, required});
}

bool OptionParser::given(std::string_view name) const {
    const Option* o = find(name);
    return o != nullptr && o->count > 0;
}

OptionParser::Result OptionParser::parse(const std::vector<std::string>& args) {
    using Kind = Result::Kind;
    // Runs before any handler, so a request for help leaves the targets untouched. It also wins
    // where the word stands in a value's place, as in "--out -h".
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") return {Kind::Help, {}};
    }
    // Without the reset, a second parse would report options of the first as repeated.
    for (Option& o : options) o.count = 0;

    std::size_t nextPositional = 0;
    bool onlyPositionals = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and "-" alone are too short to be options. "-5" standing alone is
        // looked up as one, though it is accepted as a value after "--seed".
        bool isOption = !onlyPositionals && arg.size() > 1 && arg[0] == '-';
        if (isOption && arg == "--") {
            onlyPositionals = true;
            continue;
        }
        if (!isOption) {
            if (nextPositional == positionals.size())
                return {Kind::Error, "unexpected argument " + quote(arg)};
            *positionals[nextPositional++].target = arg;
            continue;
        }

        // Only the first '=' splits, so "--key=a@4800=300" gives the value "a@4800=300". Without
        // one, npos makes substr return the whole argument.
        std::size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        Option* o = find(name);
        if (o == nullptr) {
            const std::string near = nearest(name);
            return {Kind::Error, name + ": unknown option" + (near.empty() ? "" : "; did you mean " + near + "?")};
        }
        if (o->count > 0 && o->repeat == Repeat::Once)
            return {Kind::Error, name + ": given more than once"};
        ++o->count;

        std::string valueText;
        if (!o->takesValue) {
            if (equals != std::string::npos) return {Kind::Error, name + ": takes no value"};
        } else if (equals != std::string::npos) {
            // May be empty, as in "--out="; whether that is acceptable is left to the handler.
            valueText = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
            // Advancing i consumes the value, so the loop does not see it again as an argument.
            valueText = args[++i];
        } else {
            return {Kind::Error, name + ": missing value"};
        }
        // Values stored by earlier handlers stay in their targets when a later option fails.
        if (std::optional<std::string> error = o->handler(valueText))
            return {Kind::Error, name + ": " + *error};
    }
    // Looking at the first unfilled positional is enough, because required ones are declared
    // before optional ones.
    if (nextPositional < positionals.size() && positionals[nextPositional].required)
        return {Kind::Error, "missing " + positionals[nextPositional].label};
    return {Kind::Ok, {}};
}

}  // namespace pelagon::cli
