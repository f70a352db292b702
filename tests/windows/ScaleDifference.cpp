/*
 * Compares a candidate array of floats with a reference and turns the result into text. One pass
 * gathers the worst value-by-value distance and the worst difference measured against a scale that
 * the caller supplies, since the pass does not derive it. A tolerance read from the command line
 * then selects which of the two scale-based figures is judged.
 */
#include "tests/windows/ScaleDifference.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pelagon::test {

std::int64_t ulpDistance(float a, float b) {
    auto ordered = [](float x) {
        std::int32_t i;
        std::memcpy(&i, &x, sizeof i);
        // Negative floats have descending bit patterns as integers, so they are mirrored below
        // zero: -0.0 (INT32_MIN) gives 0 like +0.0, and the smallest negative subnormal gives -1.
        // The 64-bit result keeps the later subtraction from overflowing.
        return i < 0 ? static_cast<std::int64_t>(INT32_MIN) - i : static_cast<std::int64_t>(i);
    };
    std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

double ulpOf(double x) {
    if (x == 0.0) return std::ldexp(1.0, -149);
    int exponent = 0;
    std::frexp(x, &exponent);  // x = m * 2^exponent, 0.5 <= m < 1
    // For 1.0 frexp gives exponent 1, hence 2^-23. The floor of -149 is the spacing of subnormal
    // floats.
    return std::ldexp(1.0, std::max(exponent - 24, -149));
}

double largestMagnitude(const float* values, std::size_t count, std::size_t stride) {
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i) largest = std::fmax(largest, std::fabs(values[i * stride]));
    return largest;
}

Difference compareValues(const float* reference, const float* candidate, std::size_t count, std::size_t stride,
                         double scale) {
    Difference d;
    d.scale = scale;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = reference[i * stride], b = candidate[i * stride];
        const std::int64_t u = ulpDistance(a, b);
        // Strictly greater, so ulpAt keeps the first index among equal maxima.
        if (u > d.ulp) {
            d.ulp = u;
            d.ulpAt = i;
        }
        const double diff = std::fabs(static_cast<double>(a) - b);
        d.scaleUlp = std::fmax(d.scaleUlp, diff / ulpOf(scale));
        const double rel = scale > 0.0 ? diff / scale : 0.0;
        if (rel > d.relative) {
            d.relative = rel;
            d.relativeAt = i;
        }
    }
    return d;
}

std::string Tolerance::describe() const {
    char text[64];
    std::snprintf(text, sizeof text, byUlp ? "%g ulp of the scale" : "%g of the scale", limit);
    return text;
}

bool parseTolerance(const char* option, const char* value, Tolerance& tolerance) {
    if (std::strcmp(option, "--max-ulp") != 0 && std::strcmp(option, "--max-relative") != 0) return false;
    tolerance.byUlp = std::strcmp(option, "--max-ulp") == 0;
    char* end = nullptr;
    tolerance.limit = std::strtod(value, &end);
    // Rejects an empty value, trailing text such as "2x", negatives and NaN.
    return end != value && *end == '\0' && tolerance.limit >= 0.0;
}

std::string describe(const char* name, const Difference& d) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s: max %lld ulp of the value (at %zu), %.3g ulp of the scale %.9g, relative %.3g (at %zu)", name,
                  static_cast<long long>(d.ulp), d.ulpAt, d.scaleUlp, d.scale, d.relative, d.relativeAt);
    return text;
}

}  // namespace pelagon::test
