// pelagon farm: a bake run as parts on a Slurm cluster. "farm submit" writes two
// plain scripts beside the bake's folder (DIR.farm/parts.sbatch, a job array
// whose task K runs part K of M, and DIR.farm/gather.sbatch), submits the
// arrays and a gather that runs once every task has ended in any state, and
// prints their job ids; the scripts run "farm part" and "farm gather", which
// wait for locks held elsewhere and submit missing parts again. "farm status"
// reads how far a bake has got. "farm" alone describes it.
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

// What the farm's scripts run (FarmRun.cpp).
extern const char* const farmPartSummary;
std::string farmPartUsage();
int runFarmPart(cli::Invocation& call);

extern const char* const farmGatherSummary;
std::string farmGatherUsage();
int runFarmGather(cli::Invocation& call);

// How far a bake has got, from its folder's records (FarmStatus.cpp).
extern const char* const farmStatusSummary;
std::string farmStatusUsage();
int runFarmStatus(cli::Invocation& call);

}  // namespace pelagon::tool
