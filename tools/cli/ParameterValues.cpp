/*
 * Carries a set of ocean parameters out of the command line in two forms: as option text for a
 * file's header, and as values in a parameter block at time 0. Both functions list the nine fields
 * by hand in the same order, so a new field has to be added to each.
 */
#include "tools/cli/ParameterValues.h"

#include "sdk/ParamBlock.h"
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

void writeParameters(const ParameterValues& v, IParamBlock* block) {
    // The first argument is the block index, so these numbers must follow the block's layout.
    block->SetValue(0, 0, v.waveHeight);
    block->SetValue(1, 0, v.chopSize);
    block->SetValue(2, 0, v.smallWaveLength);
    block->SetValue(3, 0, v.windSpeed);
    block->SetValue(4, 0, v.seed);
    block->SetValue(5, 0, v.timeScale);
    block->SetValue(6, 0, v.loopTime);
    block->SetValue(7, 0, v.gridSubs);
    block->SetValue(8, 0, v.philipsA);
}

}  // namespace pelagon::cli
