// The nine parameters of the ocean's block as the tools know them: one row per
// block index with everything a tool says or does about the parameter. The
// options and their usage lines, keys, the values written into a new object's
// block, the text that makes the same ocean again, and what the bake reads
// back from a block all come from these rows.
//
// The plug-in keeps its own tables (the block's descriptors, the rollout's rows,
// the parameter names) and the engine its record's defaults; the tools' tests
// hold these rows against what the module reports and against the record.
#pragma once

#include <climits>
#include <cstddef>
#include <iterator>

#include "sdk/ParamBlock.h"
#include "wave/PelagonParameters.h"

namespace pelagon::cli {

// The nine values as a subcommand collects them, in block index order, each
// starting at its parameter's default.
struct ParameterValues {
    float waveHeight = 0.0f;
    float chopSize = 0.0f;
    float smallWaveLength = 0.0f;
    float windSpeed = 0.0f;
    int seed = 0;
    float timeScale = 0.0f;
    float loopTime = 0.0f;  // seconds of host time; 0 = no looping
    int gridSubs = 0;       // 2^gridSubs cells a side
    float philipsA = 0.0f;

    constexpr ParameterValues();
};

// The range the engine clamps gridSubs to, and so what --grid-subs takes.
constexpr int kMinGridSubs = PelagonParameters::kMinGridSubs;
constexpr int kMaxGridSubs = PelagonParameters::kMaxGridSubs;

struct OceanParameter {
    int index;              // in the block
    const char* blockName;  // the object's name for it: "smallWaveLength"
    const char* option;     // "small-wave-length": the option is --small-wave-length, a key's NAME this
    ParamType type;         // TYPE_FLOAT or TYPE_INT
    bool animatable;        // takes keys
    float ParameterValues::*real;     // TYPE_FLOAT: the value's field, else null
    int ParameterValues::*integer;    // TYPE_INT: likewise
    float realDefault;
    int integerDefault;
    int lowest, highest;    // TYPE_INT: what the option takes (floats take any finite value)
    float rolloutLow, rolloutHigh;  // the spinner's limits in the rollout
    const char* metavar;    // the option's value in its usage line: "L"
    const char* help;       // the usage line's text, before "(default ...)"
};

namespace parameter_rows {

constexpr OceanParameter real(int index, const char* blockName, const char* option, bool animatable,
                              float ParameterValues::*field, float byDefault, float rolloutLow, float rolloutHigh,
                              const char* metavar, const char* help) {
    return {index, blockName, option, TYPE_FLOAT, animatable, field, nullptr, byDefault, 0, 0, 0,
            rolloutLow, rolloutHigh, metavar, help};
}

constexpr OceanParameter integer(int index, const char* blockName, const char* option,
                                 int ParameterValues::*field, int byDefault, int lowest, int highest,
                                 float rolloutLow, float rolloutHigh, const char* metavar, const char* help) {
    return {index, blockName, option, TYPE_INT, false, nullptr, field, 0.0f, byDefault, lowest, highest,
            rolloutLow, rolloutHigh, metavar, help};
}

}  // namespace parameter_rows

// Columns: block index and name, option, [animatable,] field, default, [what the
// option takes,] the rollout's limits, and the usage line's value and text.
inline constexpr OceanParameter kOceanParameters[] = {
    parameter_rows::real(0, "waveHeight", "wave-height", true, &ParameterValues::waveHeight, 200.0f,
                         -10000.0f, 10000.0f, "H", "vertical scale of the waves"),
    parameter_rows::real(1, "chopSize", "chop-size", true, &ParameterValues::chopSize, 500.0f,
                         -10000.0f, 10000.0f, "C", "scale of the horizontal displacement"),
    parameter_rows::real(2, "smallWaveLength", "small-wave-length", true, &ParameterValues::smallWaveLength, 0.01f,
                         -10000.0f, 10000.0f, "L", "waves shorter than L are suppressed"),
    parameter_rows::real(3, "windSpeed", "wind-speed", true, &ParameterValues::windSpeed, 1000.0f,
                         -10000.0f, 10000.0f, "W", "wind speed; the largest waves are W^2/9.81 long"),
    parameter_rows::integer(4, "seed", "seed", &ParameterValues::seed, 220282, INT_MIN, INT_MAX,
                            0.0f, 100000.0f, "S", "seed of the random amplitudes, a 32-bit integer"),
    parameter_rows::real(5, "timeScale", "time-scale", false, &ParameterValues::timeScale, 1.0f,
                         0.0f, 100000.0f, "K", "simulated seconds per second of host time"),
    parameter_rows::real(6, "loopTime", "loop-time", false, &ParameterValues::loopTime, 0.0f,
                         0.0f, 100000.0f, "P", "repeat period in seconds of host time, 0 for none"),
    parameter_rows::integer(7, "gridSubs", "grid-subs", &ParameterValues::gridSubs, 7, kMinGridSubs, kMaxGridSubs,
                            1.0f, 14.0f, "G", "2^G x 2^G grid cells, G from 1 to 14"),
    parameter_rows::real(8, "philipsA", "philips-a", false, &ParameterValues::philipsA, 0.0008f,
                         0.0f, 0.1f, "A", "overall factor of the wave spectrum"),
};

constexpr std::size_t kParameterCount = std::size(kOceanParameters);

// The row of a field, for code that needs one parameter:
// parameterOf(&ParameterValues::gridSubs).
constexpr const OceanParameter& parameterOf(float ParameterValues::*field) {
    std::size_t i = 0;
    while (i + 1 < kParameterCount && kOceanParameters[i].real != field) ++i;
    return kOceanParameters[i];
}
constexpr const OceanParameter& parameterOf(int ParameterValues::*field) {
    std::size_t i = 0;
    while (i + 1 < kParameterCount && kOceanParameters[i].integer != field) ++i;
    return kOceanParameters[i];
}

constexpr ParameterValues::ParameterValues() {
    for (const OceanParameter& p : kOceanParameters) {
        if (p.real) this->*p.real = p.realDefault;
        if (p.integer) this->*p.integer = p.integerDefault;
    }
}

namespace parameter_rows {

constexpr bool inBlockOrder() {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const OceanParameter& p = kOceanParameters[i];
        if (p.index != int(i) || (p.type == TYPE_FLOAT) != (p.real != nullptr) ||
            (p.type == TYPE_INT) != (p.integer != nullptr) || (p.animatable && p.type != TYPE_FLOAT))
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            const OceanParameter& q = kOceanParameters[j];
            if ((p.real && p.real == q.real) || (p.integer && p.integer == q.integer)) return false;
        }
    }
    return true;
}

}  // namespace parameter_rows

// One row for each of the block's parameters, nine for the nine fields, so every
// field has its row.
static_assert(kParameterCount == std::size_t(PelagonParameters::kParameterCount) && parameter_rows::inBlockOrder(),
              "one row per block index, in order, each bound to a field of its type that no other row has");

}  // namespace pelagon::cli
