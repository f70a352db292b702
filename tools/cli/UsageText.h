// A subcommand's usage text, and the layout of its option lines.
//
// Most usage texts are fixed; those that list options from a table (the ocean
// parameters) are made when they are printed. An option line is
//   "  --name VALUE           text"
// with the text from column 25 (or one space after a longer option), wrapped
// between words at kUsageWidth columns onto lines indented to column 25.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelagon::cli {

class UsageText {
public:
    constexpr UsageText(const char* text) : fixed(text) {}
    constexpr UsageText(std::string (*make)()) : maker(make) {}

    std::string text() const { return maker ? maker() : std::string(fixed ? fixed : ""); }

private:
    const char* fixed = nullptr;
    std::string (*maker)() = nullptr;
};

constexpr std::size_t kUsageWidth = 90;

// One option's lines, each ending with a line break.
std::string usageLine(std::string_view option, std::string_view text);

}  // namespace pelagon::cli
