// The foam of the maps as command-line options, shared by pelagon bake and
// pelagon preview: --foam-threshold T and --foam-gain G (SurfaceMaps.h).
#pragma once

#include "tools/cli/OptionParser.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::cli {

// Declares --foam-threshold and --foam-gain, filling foam.
void addFoamOptions(OptionParser& options, surface::FoamSettings& foam);

}  // namespace pelagon::cli

// The usage lines of the foam options, for a subcommand's usage text.
#define PELAGON_FOAM_OPTIONS_USAGE                                                          \
    "  --foam-threshold T     foam where the Jacobian of the horizontal displacement\n"     \
    "                         falls below T (default 0.4)\n"                                \
    "  --foam-gain G          foam = clamp(G * (T - J), 0, 1) (default 2)\n"
