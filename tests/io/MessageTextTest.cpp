// The one rule for text in a one-line message: every control character as \xHH,
// a newline included; the bytes of UTF-8 and printable ASCII unchanged.
#include <gtest/gtest.h>

#include <string>

#include "io/MessageText.h"

using pelagon::io::oneLine;
using pelagon::io::quote;

TEST(MessageText, ControlCharactersAsHexEverythingElseAsIs) {
    const struct {
        std::string text;
        const char* line;
        const char* quoted;
    } cases[] = {
        {"a\nb", "a\\x0Ab", "\"a\\x0Ab\""},
        {"\t\r\x1F\x7F", "\\x09\\x0D\\x1F\\x7F", "\"\\x09\\x0D\\x1F\\x7F\""},
        {std::string("n\0l", 3), "n\\x00l", "\"n\\x00l\""},
        {"a\"b\\c", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"h\xC3\xA9 ~", "h\xC3\xA9 ~", "\"h\xC3\xA9 ~\""},
        {"", "", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oneLine(c.text), c.line);
        EXPECT_EQ(quote(c.text), c.quoted);
    }
}
