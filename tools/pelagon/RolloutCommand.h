// pelagon rollout (Windows): a picture of the ocean object's rollout page.
#pragma once

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const rolloutSummary;
extern const char* const rolloutUsage;
int runRollout(cli::Invocation& call);

}  // namespace pelagon::tool
