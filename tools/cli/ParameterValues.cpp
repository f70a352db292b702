#include "tools/cli/ParameterValues.h"

#include <charconv>

namespace pelagon::cli {
namespace {

std::string shortest(float value) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string describeParameters(const ParameterValues& v) {
    return "--wave-height " + shortest(v.waveHeight) + " --chop-size " + shortest(v.chopSize) +
           " --small-wave-length " + shortest(v.smallWaveLength) + " --wind-speed " +
           shortest(v.windSpeed) + " --seed " + std::to_string(v.seed) + " --time-scale " +
           shortest(v.timeScale) + " --loop-time " + shortest(v.loopTime) + " --grid-subs " +
           std::to_string(v.gridSubs) + " --philips-a " + shortest(v.philipsA);
}

}  // namespace pelagon::cli
