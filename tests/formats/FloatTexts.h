// A float's text from formatNineDigits and from std::to_chars (general format,
// precision 9), which it must equal, for the float text tests.
#pragma once

#include <charconv>
#include <string>

#include "tools/formats/FloatText.h"

namespace pelagon::formats::testing {

inline std::string ours(float value) {
    char text[kNineDigitsRoom];
    return std::string(text, formatNineDigits(text, value));
}

inline std::string library(float value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9).ptr);
}

}  // namespace pelagon::formats::testing
