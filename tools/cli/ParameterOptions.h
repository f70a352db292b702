// The nine ocean parameters as command-line options, shared by every subcommand
// that evaluates an ocean.
//
// Each option is its parameter's row of OceanParameters.h: "--" and the row's
// option, defaulting to the parameter's default. Floats take any finite value
// (a negative loop time, or a seed above the rollout's spinner limit, is used as
// given); the integers take what their rows say: the seed any signed 32-bit
// integer, the grid exponent the engine's range.
#pragma once

#include <string>

#include "tools/cli/OptionParser.h"
#include "tools/ocean/ParameterValues.h"

namespace pelagon::cli {

// Declares the nine options, filling values.
void addParameterOptions(OptionParser& options, ParameterValues& values);

// The option's name: "--" and the row's option.
std::string parameterOption(const OceanParameter& parameter);

// The usage lines of the nine options under "ocean parameters:", for a
// subcommand's usage text.
std::string parameterOptionsUsage();

}  // namespace pelagon::cli
