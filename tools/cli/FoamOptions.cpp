/*
 * Hands the parser the caller's own threshold and gain as the options' targets.
 */
#include "tools/cli/FoamOptions.h"

namespace pelagon::cli {

void addFoamOptions(OptionParser& options, surface::FoamSettings& foam) {
    options.real("--foam-threshold", foam.threshold);
    options.real("--foam-gain", foam.gain);
}

}  // namespace pelagon::cli
