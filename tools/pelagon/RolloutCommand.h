// pelagon rollout (Windows): a picture of the ocean object's rollout page.
#pragma once

#include <string>

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const rolloutSummary;
std::string rolloutUsage();
int runRollout(cli::Invocation& call);

}  // namespace pelagon::tool
