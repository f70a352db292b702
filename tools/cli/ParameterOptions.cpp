#include "tools/cli/ParameterOptions.h"

#include <charconv>

#include "tools/cli/UsageText.h"

namespace pelagon::cli {

namespace {

// A default as people read it: the shortest plain decimal that reads back to
// the same float ("0.0008", where the shortest text of all is "8e-04").
std::string plainDecimal(float value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

}  // namespace

std::string parameterOption(const OceanParameter& parameter) { return std::string("--") + parameter.option; }

void addParameterOptions(OptionParser& options, ParameterValues& values) {
    for (const OceanParameter& p : kOceanParameters) {
        if (p.real) {
            options.real(parameterOption(p), values.*p.real);
        } else {
            options.integer(parameterOption(p), values.*p.integer, p.lowest, p.highest);
        }
    }
}

std::string parameterOptionsUsage() {
    std::string text = "ocean parameters:\n";
    for (const OceanParameter& p : kOceanParameters) {
        const std::string byDefault = p.real ? plainDecimal(p.realDefault) : std::to_string(p.integerDefault);
        text += usageLine(parameterOption(p) + " " + p.metavar, std::string(p.help) + " (default " + byDefault + ")");
    }
    return text;
}

}  // namespace pelagon::cli
