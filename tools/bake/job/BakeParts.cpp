/*
 * Reads part numbers, divides the frames among the parts and converts between a part and its file
 * stem. parsePart and partOfName share readCount, so the command line and the file names follow
 * the same rule for numbers. partStem writes the form that partOfName reads back.
 */
#include "tools/bake/job/BakeParts.h"

#include <charconv>

namespace pelagon::bake {
namespace {

// A whole number without sign or leading zeros, below 10^9.
std::optional<int> readCount(std::string_view text) {
    // Nine digits at most fit an int. A lone "0" reads as 0, so callers check the lower bound
    // themselves.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    int value = 0;
    auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string PartOf::text() const { return std::to_string(index) + "/" + std::to_string(count); }

std::optional<std::string> parsePart(std::string_view text, PartOf& part) {
    const std::size_t slash = text.find('/');
    std::optional<int> k, m;
    if (slash != std::string_view::npos) {
        k = readCount(text.substr(0, slash));
        m = readCount(text.substr(slash + 1));
    }
    if (!k || !m) return "expected part K/M, as 2/8";
    if (*m < 1 || *k < 1 || *k > *m) return "expected part K/M with 1 <= K <= M, got " + std::string(text);
    part = {*k, *m};
    return std::nullopt;
}

FrameSpan framesOfPart(std::size_t frames, PartOf part) {
    const std::size_t m = std::size_t(part.count), k = std::size_t(part.index - 1);
    // With 10 frames in 4 parts, base is 2 and longer is 2: the spans are [0,3), [3,6), [6,8) and
    // [8,10). Each begins where the one before ends.
    const std::size_t base = frames / m, longer = frames % m;
    const std::size_t begin = k * base + (k < longer ? k : longer);
    return {begin, begin + base + (k < longer ? 1 : 0)};
}

std::string partStem(PartOf part) {
    return "part-" + std::to_string(part.index) + "-of-" + std::to_string(part.count);
}

std::optional<PartOf> partOfName(std::string_view name, std::string& rest) {
    if (name.substr(0, 5) != "part-") return std::nullopt;
    name.remove_prefix(5);
    const std::size_t of = name.find("-of-");
    if (of == std::string_view::npos) return std::nullopt;
    std::optional<int> k = readCount(name.substr(0, of));
    name.remove_prefix(of + 4);
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    std::optional<int> m = readCount(name.substr(0, digits));
    // K >= 1 and K <= M together rule out M = 0. rest is written only after this check.
    if (!k || !m || *k < 1 || *k > *m) return std::nullopt;
    rest = std::string(name.substr(digits));
    return PartOf{*k, *m};
}

}  // namespace pelagon::bake
