// pelagon mesh: one ocean object at one host time, written as Wavefront OBJ.
#pragma once

#include <string>

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const meshSummary;
std::string meshUsage();
int runMesh(cli::Invocation& call);

}  // namespace pelagon::tool
