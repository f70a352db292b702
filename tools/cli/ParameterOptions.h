// The nine ocean parameters as command-line options, shared by every subcommand
// that evaluates an ocean.
//
// Each option is the parameter's name in kebab case and defaults to the
// parameter's default. Floats take any finite value (a negative loop time, or a
// seed above the rollout's spinner limit, is used as given); --seed takes any
// signed 32-bit integer and --grid-subs 1 to 14.
#pragma once

#include "tools/cli/OptionParser.h"
#include "tools/cli/ParameterValues.h"

namespace pelagon::cli {

// Declares --wave-height ... --philips-a, filling values.
void addParameterOptions(OptionParser& options, ParameterValues& values);

}  // namespace pelagon::cli

// The usage lines of the nine options, for a subcommand's usage text.
#define PELAGON_PARAMETER_OPTIONS_USAGE                                                     \
    "ocean parameters:\n"                                                                   \
    "  --wave-height H        vertical scale of the waves (default 200)\n"                  \
    "  --chop-size C          scale of the horizontal displacement (default 500)\n"         \
    "  --small-wave-length L  waves shorter than L are suppressed (default 0.01)\n"         \
    "  --wind-speed W         wind speed; the largest waves are W^2/9.81 long (default 1000)\n" \
    "  --seed S               seed of the random amplitudes, a 32-bit integer (default 220282)\n" \
    "  --time-scale K         simulated seconds per second of host time (default 1)\n"      \
    "  --loop-time P          repeat period in seconds of host time, 0 for none (default 0)\n" \
    "  --grid-subs G          2^G x 2^G grid cells, G from 1 to 14 (default 7)\n"           \
    "  --philips-a A          overall factor of the wave spectrum (default 0.0008)\n"
