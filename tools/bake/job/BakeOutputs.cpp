/*
 * Reads and prints the choice of formats, and makes and recognises the file names of a bake. It
 * works from the tables kFormatNames and kOutputs, so a new row there is picked up here without a
 * change. frameDigits gives the width that frameOutputName pads to, and isOutputName accepts the
 * names so made.
 */
#include "tools/bake/job/BakeOutputs.h"

#include <algorithm>
#include <cstdio>

#include "tools/cli/OptionParser.h"

namespace pelagon::bake {

std::optional<std::string> parseFormats(std::string_view text, FormatSet& formats) {
    // Collected apart, so an error leaves the caller's set unchanged.
    FormatSet chosen;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        std::string_view name = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // "exr, png": white space around a name is not part of it.
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        const FormatName* format = nullptr;
        for (const FormatName& f : kFormatNames) {
            if (name == f.name) format = &f;
        }
        // An empty name matches no row, so empty text, "obj," and "obj,,exr" all end here.
        if (!format) return "unknown format " + cli::quote(name) + "; choose from " + formatNameList();
        if (chosen.*format->chosen) return "format " + cli::quote(name) + " given twice";
        chosen.*format->chosen = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    formats = chosen;
    return std::nullopt;
}

std::string describeFormats(const FormatSet& formats) {
    std::string text;
    for (const FormatName& f : kFormatNames) {
        if (!(formats.*f.chosen)) continue;
        if (!text.empty()) text += ',';
        text += f.name;
    }
    return text;
}

std::string formatNameList() {
    std::string names;
    for (const FormatName& f : kFormatNames) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

const char* mapName(MapKind kind) { return mapRow(kind).name; }

// The count starts at 1 and grows with each division by ten: 12345 gives 5, while 7 gives 1 and is
// raised to 4.
int frameDigits(int lastFrame) {
    int digits = 1;
    for (int f = lastFrame; f >= 10; f /= 10) ++digits;
    return digits < 4 ? 4 : digits;
}

std::string frameOutputName(FrameOutput kind, int frame, int digits) {
    const OutputRow& row = outputRow(kind);
    // A file that is one per bake has its full name in the row; frame and digits are ignored.
    if (!row.perFrame) return row.name;
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", digits, frame);
    return std::string(row.name) + "." + number + "." + row.extension;
}

bool isOutputName(std::string_view name) {
    if (name == kSidecarName) return true;
    for (const OutputRow& row : kOutputs) {
        if (!row.perFrame) {
            if (name == row.name) return true;
            continue;
        }
        const std::string prefix = std::string(row.name) + ".", suffix = std::string(".") + row.extension;
        // The length is checked first: "ocean." and ".obj" with four digits need 14 characters.
        // This keeps prefix and suffix from overlapping, so the subtraction below cannot wrap, and
        // it keeps an empty number from passing all_of.
        if (name.size() < prefix.size() + 4 + suffix.size() || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - suffix.size()) != suffix)
            continue;
        const std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    }
    return false;
}

}  // namespace pelagon::bake
