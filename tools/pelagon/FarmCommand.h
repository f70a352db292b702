// pelagon farm: a bake run as parts on a Slurm cluster. "farm submit" writes two
// plain scripts beside the bake's folder (DIR.farm/parts.sbatch, a job array
// whose task K runs part K of M, and DIR.farm/gather.sbatch), submits the array
// and a gather that runs once every task has ended in any state, and prints
// their job ids. "farm" alone describes it.
#pragma once

#include <string>

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const farmSummary;
std::string farmUsage();
int runFarm(cli::Invocation& call);

extern const char* const farmSubmitSummary;
std::string farmSubmitUsage();
int runFarmSubmit(cli::Invocation& call);

}  // namespace pelagon::tool
