// pelagon bake: a sequence of frames of one ocean as mesh caches and tileable
// maps, with a sidecar that says what each file holds. The command line becomes
// a bake job (tools/bake/job/BakeJob.h), which tools/bake carries out.
#pragma once

#include <string>

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const bakeSummary;
std::string bakeUsage();
int runBake(cli::Invocation& call);

}  // namespace pelagon::tool
