#include "tools/cli/ParameterOptions.h"

#include <climits>

namespace pelagon::cli {

void addParameterOptions(OptionParser& options, ParameterValues& values) {
    options.real("--wave-height", values.waveHeight);
    options.real("--chop-size", values.chopSize);
    options.real("--small-wave-length", values.smallWaveLength);
    options.real("--wind-speed", values.windSpeed);
    options.integer("--seed", values.seed, INT_MIN, INT_MAX);
    options.real("--time-scale", values.timeScale);
    options.real("--loop-time", values.loopTime);
    options.integer("--grid-subs", values.gridSubs, kMinGridSubs, kMaxGridSubs);
    options.real("--philips-a", values.philipsA);
}

}  // namespace pelagon::cli
