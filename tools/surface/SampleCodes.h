// 16-bit codes for the values of a field, as the PNG maps and the preview's
// height image store them: code = round((value - offset) / range * 65535),
// clamped to 0 ... 65535, so that value = offset + code / 65535 * range (the
// files carry offset and range, and this rule, in their text chunks).
#pragma once

#include <cstdint>

namespace pelagon::surface {

struct PngEncoding {
    float offset = 0.0f;
    float range = 1.0f;
};

// The code of a value; 0 for NaN and for a range of 0.
std::uint16_t encodeSample(double value, const PngEncoding& encoding);

// How a reader gets the value back, in the words the files use.
constexpr const char* kDecodeRule = "value = offset + code / 65535 * range";

}  // namespace pelagon::surface
