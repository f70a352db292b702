// pelagon scene new / scene show: scene files made from the parameter options,
// and read back for people.
#pragma once

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const sceneNewSummary;
extern const char* const sceneNewUsage;
int runSceneNew(cli::Invocation& call);

extern const char* const sceneShowSummary;
extern const char* const sceneShowUsage;
int runSceneShow(cli::Invocation& call);

}  // namespace pelagon::tool
