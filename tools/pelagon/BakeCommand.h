// pelagon bake: a sequence of frames of one ocean as mesh caches and tileable
// maps, with a sidecar that says what each file holds. The command line becomes
// a bake job (tools/bake/job/BakeJob.h), which tools/bake carries out.
#pragma once

#include <string>

#include "tools/bake/job/BakeEnd.h"
#include "tools/bake/job/BakeJob.h"
#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const bakeSummary;
std::string bakeUsage();
int runBake(cli::Invocation& call);

// The exit code of a bake's end, its line printed for anything but Done: the
// one place outcomes become exit codes, for bake and the farm's commands.
int bakeExit(cli::Invocation& call, const bake::BakeJob& job, const bake::BakeEnd& end);

}  // namespace pelagon::tool
