#include "tools/cli/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace pelagon::cli {
namespace {

// Drops one leading '+', unless a sign follows it.
bool stripPlus(std::string_view& text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    }
    return !text.empty();
}

// Floats through from_chars, which is locale-independent and rounds once. It
// reports underflow as out of range too; strtod/strtof then give the correctly
// rounded tiny value (and an infinity on overflow, refused below).
template <class T>
std::optional<T> parseReal(std::string_view text, T (*fallback)(const char*, char**)) {
    if (!stripPlus(text)) return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (result.ptr != end) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        value = fallback(std::string(text).c_str(), nullptr);
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<long long> parseInteger(std::string_view text, long long lo, long long hi) {
    if (!stripPlus(text)) return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

std::optional<float> parseFloat(std::string_view text) {
    return parseReal<float>(text, std::strtof);
}

std::optional<double> parseDouble(std::string_view text) {
    return parseReal<double>(text, std::strtod);
}

}  // namespace pelagon::cli
