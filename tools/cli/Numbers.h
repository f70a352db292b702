// Strict parsing of numbers given on the command line.
//
// The whole text must be the number: no spaces, no trailing characters, no hex.
// One leading '+' is allowed. Floats are decimal ("0.5", "-2e3", ".5") and must be
// finite; a value beyond the type's range is refused, one too small for it
// becomes the nearest representable value (possibly a signed zero).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelagon::cli {

// An integer from lo to hi inclusive.
std::optional<long long> parseInteger(std::string_view text, long long lo, long long hi);

// A finite single-precision value, rounded once from the decimal text.
std::optional<float> parseFloat(std::string_view text);

// A finite double-precision value.
std::optional<double> parseDouble(std::string_view text);

}  // namespace pelagon::cli
