// What the farm commands share: the words of the scripts (sh and #SBATCH
// quoting), the farm's own record DIR.farm/jobs.json (the split, the array
// size and every job submitted for the folder), sbatch and squeue, and the
// split of a bake's parts into job arrays the cluster takes.
//
// DIR.farm/jobs.json, written whole by farm submit and by each gather that
// submits parts again:
//   {"format": "pelagon-farm-jobs", "formatVersion": 1, "parts": M,
//    "frames": N, "arraySize": S, "retries": R,
//    "jobs": [{"id": "12", "role": "parts", "round": 0}, ...]}
// Part K runs as task K - F of an array whose script argument is F, a
// multiple of S (F = 0: task K).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelagon::tool {

// A word as sh reads it back: bare when it is plain, else in single quotes.
std::string shellWord(const std::string& word);
// A command line of such words.
std::string commandLine(const std::vector<std::string>& argv);
// A path as sbatch reads it back from an #SBATCH --output line and Slurm then
// opens it: in double quotes, '"' and '\' escaped for sbatch's reading, '%'
// doubled where Slurm would take it for a pattern (in a path without a '\',
// which turns patterns off and is itself escaped for Slurm once more).
std::string sbatchPath(const std::string& path);

// The absolute, normal form of a path, without a final '/'.
std::string absolutePath(const std::string& path);
// DIR.farm, the scripts' folder of the bake folder DIR (absolute).
inline std::string farmFolder(const std::string& out) { return out + ".farm"; }

// The one command that finishes a farm bake whatever it lacks: a gather of
// rounds of its own, which submits the parts missing again itself.
inline std::string finishCommand(const std::string& out) {
    return "sbatch " + shellWord(farmFolder(out) + "/gather.sbatch");
}

struct FarmJob {
    std::string id;
    std::string role;  // "parts" or "gather"
    int round = 0;
};

struct FarmRecord {
    int parts = 0;
    std::size_t frames = 0;
    int arraySize = 0;  // parts per job array
    int retries = 0;
    std::vector<FarmJob> jobs;
};

// DIR.farm/jobs.json. Absent (false, error empty) when there is none; false
// with a one-line error naming the file when it cannot be read or is not one.
bool readFarmRecord(const std::string& farm, FarmRecord& record, std::string& error);
bool writeFarmRecord(const std::string& farm, const FarmRecord& record, std::string& error);

// Runs sbatch --parsable with these arguments: the job id, or nothing with the
// reason (sbatch missing, refusing, or printing no id).
std::optional<std::string> submitJob(const std::vector<std::string>& arguments, std::string& why);

// The state of each job of `ids` (an array's tasks under its id) that the
// cluster still has pending or running, as squeue lists them: "12 RUNNING 2,
// PENDING 3" per id listed. Nothing with the reason when squeue cannot tell.
struct LiveJob {
    std::string id;
    std::string states;  // "RUNNING 2, PENDING 3"
};
std::optional<std::vector<LiveJob>> liveJobs(const std::vector<std::string>& ids, std::string& why);

// The cluster's MaxArraySize (scontrol show config), or nothing with the reason.
std::optional<int> maxArraySize(std::string& why);

// The most CPUs one node of the partition (the default one when empty) has, as
// sinfo lists them, or nothing when sinfo cannot tell.
std::optional<int> largestNodeCpus(const std::string& partition);

// The arrays that run parts (numbers from 1, in order) with S parts per array:
// each with its script argument F and its --array list of tasks K - F.
struct PartArray {
    int first = 0;        // F
    std::string indices;  // "1-4,7"
};
std::vector<PartArray> partArrays(const std::vector<int>& parts, int arraySize);

// "job 12" / "jobs 12 and 13" / "jobs 12, 13 and 14".
std::string jobList(const std::vector<std::string>& ids);

}  // namespace pelagon::tool
