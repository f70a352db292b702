// Text that goes into a one-line message: a path, an argument, a name read from
// a file. Every control character (below 0x20, and 0x7F) is written as \xHH,
// a newline as "\x0A", so a message stays one line whatever it quotes. Other
// bytes, UTF-8 included, pass through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelagon::io {

// text with its control characters escaped.
std::string oneLine(std::string_view text);

// text in double quotes: quotes and backslashes escaped with a backslash,
// control characters as oneLine writes them. On Windows a backslash stays as it
// is: it is the separator of the paths a message quotes (which cannot hold a
// quote or a control character), and a path reads the same in every message.
std::string quote(std::string_view text);

// Text read from a file, which may be of any length: as oneLine writes it when
// it is short; else its first kExcerptBytes bytes (cut at the start of a UTF-8
// character) and the length it had: "nnnn... (52428800 bytes, cut)".
constexpr std::size_t kExcerptBytes = 48;
std::string excerpt(std::string_view text);

}  // namespace pelagon::io
