#include "tools/cli/ParameterValues.h"

#include "tools/cli/Numbers.h"

namespace pelagon::cli {
namespace {
std::string shortest(float value) { return formatShortest(value); }
}  // namespace

std::string describeParameters(const ParameterValues& v) {
    return "--wave-height " + shortest(v.waveHeight) + " --chop-size " + shortest(v.chopSize) +
           " --small-wave-length " + shortest(v.smallWaveLength) + " --wind-speed " +
           shortest(v.windSpeed) + " --seed " + std::to_string(v.seed) + " --time-scale " +
           shortest(v.timeScale) + " --loop-time " + shortest(v.loopTime) + " --grid-subs " +
           std::to_string(v.gridSubs) + " --philips-a " + shortest(v.philipsA);
}

}  // namespace pelagon::cli
