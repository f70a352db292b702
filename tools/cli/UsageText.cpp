/*
 * Builds one option's usage lines by padding the option to the text column, then adding the text
 * word by word and starting an indented line when the next word would not fit.
 */
#include "tools/cli/UsageText.h"

namespace pelagon::cli {

namespace {
constexpr std::size_t kTextColumn = 25;
}  // namespace

std::string usageLine(std::string_view option, std::string_view text) {
    std::string out = "  ";
    out += option;
    out += ' ';
    std::size_t lineStart = 0;
    if (out.size() < kTextColumn) out.resize(kTextColumn, ' ');
    std::size_t start = 0;
    bool firstWord = true;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        if (!firstWord) {
            // The 1 is the space before the word, so a line may fill exactly 90 columns.
            if (out.size() - lineStart + 1 + word.size() > kUsageWidth) {
                out += '\n';
                lineStart = out.size();
                out.append(kTextColumn, ' ');
            } else {
                out += ' ';
            }
        }
        out += word;
        firstWord = false;
        start = end + 1;
    }
    return out + "\n";
}

}  // namespace pelagon::cli
