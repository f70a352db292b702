// pelagon info: what the host reads from the loaded plug-in module.
#pragma once

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const infoSummary;
extern const char* const infoUsage;
int runInfo(cli::Invocation& call);

}  // namespace pelagon::tool
