// How far apart two sets of the same coordinate are, in the unit the FFT's
// rounding errors count in: a unit in the last place (ulp) of the coordinate's
// scale, its largest magnitude. The transform sums every cell into every value,
// so its errors are proportional to that scale, and a value near zero may differ
// by many of its own ulp while differing by one of the scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelagon::test {

// The number of floats between a and b.
std::int64_t ulpDistance(float a, float b);
// The spacing of floats at the magnitude of x.
double ulpOf(double x);

struct Difference {
    double scale = 0.0;       // the coordinate's scale
    std::int64_t ulp = 0;     // largest distance value by value, in ulp of the value
    std::size_t ulpAt = 0;    // where (the element's index)
    double scaleUlp = 0.0;    // largest difference in ulp of the scale
    double relative = 0.0;    // largest difference relative to the scale
    std::size_t relativeAt = 0;
};

// The largest magnitude of values[0], values[stride], ... (count of them).
double largestMagnitude(const float* values, std::size_t count, std::size_t stride);

// Compares count values a stride apart, against the given scale.
Difference compareValues(const float* reference, const float* candidate, std::size_t count, std::size_t stride,
                         double scale);

// What a comparison allows: N ulp of the scale (--max-ulp N) or R times the
// scale (--max-relative R).
struct Tolerance {
    bool byUlp = true;
    double limit = 0.0;

    bool allows(const Difference& d) const { return byUlp ? d.scaleUlp <= limit : d.relative <= limit; }
    // The largest difference allowed at a scale.
    double absoluteAt(double scale) const { return byUlp ? limit * ulpOf(scale) : limit * scale; }
    std::string describe() const;
};

// Reads the option and its value; false when they are neither form.
bool parseTolerance(const char* option, const char* value, Tolerance& tolerance);

// One line: "NAME: max U ulp of the value (at I), S ulp of the scale X, relative R (at J)".
std::string describe(const char* name, const Difference& d);

}  // namespace pelagon::test
