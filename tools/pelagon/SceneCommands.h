// pelagon scene new / scene show: scene files made from the parameter options,
// and read back for people.
#pragma once

#include <string>

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const sceneNewSummary;
std::string sceneNewUsage();
int runSceneNew(cli::Invocation& call);

extern const char* const sceneShowSummary;
extern const char* const sceneShowUsage;
int runSceneShow(cli::Invocation& call);

}  // namespace pelagon::tool
