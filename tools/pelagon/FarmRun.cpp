// farm part and farm gather: what the farm's scripts run. Each is the bake's
// --part K/M --resume or --gather, in this process, with two things a farm
// needs and a person at a terminal does not:
//   - a lock another process holds (a node that hung, was given up by Slurm
//     and then went on) is waited for, then the bake is run again, instead of
//     failing while that process bakes the frames;
//   - the gather, finding parts missing or damaged, submits them again (each
//     resumes what its record holds) and a gather after them, for the rounds
//     farm submit was given, and logs each round; only then does it fail,
//     naming the parts and the one command that finishes the bake.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "tools/bake/folder/ShareLocks.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/pelagon/BakeCommand.h"
#include "tools/pelagon/BakeOptions.h"
#include "tools/pelagon/FarmCommand.h"
#include "tools/pelagon/FarmFolder.h"
#include "tools/pelagon/FarmLocks.h"

namespace pelagon::tool {

using namespace pelagon::cli;
using namespace pelagon::bake;

const char* const farmPartSummary = "run one part of a farm bake (the parts' script runs it)";
const char* const farmGatherSummary = "gather a farm bake, submitting missing parts again (its script runs it)";

namespace {

// The words of a part's refusal in a folder gathered with the same bake
// (PartMode.cpp).
constexpr const char* kGatheredRefusal = " is a gathered bake (bake.json): a part cannot add to it";

// Until `held` says no more, polling every second; says once what it waits for.
template <typename Held>
void waitWhile(Invocation& call, Held held, const std::string& what) {
    bool said = false;
    while (held()) {
        if (!said) {
            std::fprintf(call.out, "%s: %s is held by another process (one on a node that stopped and went on?); "
                                   "waiting for it\n",
                         call.prefix().c_str(), what.c_str());
            std::fflush(call.out);
            said = true;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (said) {
        std::fprintf(call.out, "%s: %s is free again\n", call.prefix().c_str(), what.c_str());
        std::fflush(call.out);
    }
}

// The bake, run again as long as it fails while another process holds what it
// needs: the wait comes first, then the bake; a bake that fails with the lock
// free has failed for another reason.
template <typename Held>
BakeEnd bakeWaiting(Invocation& call, const BakeJob& job, Held held, const std::string& what) {
    for (;;) {
        waitWhile(call, held, what);
        BakeEnd end = runBakeJob(job, {call.out, call.err, call.prefix()});
        if (end.outcome != BakeOutcome::Failed || !held()) return end;
    }
}

// Parses the bake's options and those of the farm command; the exit code when
// it should not go on.
std::optional<int> parseBake(Invocation& call, OptionParser& options, BakeArguments& arguments) {
    if (std::optional<int> done = call.parse(options)) return done;
    if (std::optional<std::string> error = finishBakeOptions(options, arguments)) return call.usageError(*error);
    return std::nullopt;
}

// The exit code of a bake's end, as the bake command gives it, the farm's hint
// in its line in place of the bake's own (which names a bake command).
int endCode(Invocation& call, const BakeJob& job, BakeEnd end, const std::string& hint) {
    if (end.outcome == BakeOutcome::Stopped) end.error = end.error.substr(0, end.error.find("; ")) + "; " + hint;
    if (end.outcome == BakeOutcome::Failed) end.error += "; " + hint;
    return bakeExit(call, job, end);
}

// "parts 2/8 (frames 50-99) and 5/8 (...)" from the gather's line, which ends
// " is missing or damaged" or " are missing or damaged".
std::string partsNamed(const std::string& error) {
    for (const char* tail : {" is missing or damaged", " are missing or damaged"}) {
        const std::size_t at = error.rfind(tail);
        if (at != std::string::npos) return error.substr(0, at);
    }
    return error;
}

}  // namespace

std::string farmPartUsage() {
    return "usage: pelagon farm part --part K/M [--jobs N] BAKE-OPTIONS...\n"
           "\n"
           "What DIR.farm/parts.sbatch runs for part K of M: pelagon bake --part K/M\n"
           "--resume (the frames its record lacks), waiting first while another process\n"
           "holds the part or the folder alone, and again when the bake fails while one\n"
           "does. A part that fails says how the farm bake is finished.\n"
           "\n"
           "exit status: as pelagon bake\n";
}

int runFarmPart(Invocation& call) {
    BakeArguments arguments;
    BakeJob& job = arguments.job;
    OptionParser options;
    addBakeOptions(options, arguments);
    options.integer("--jobs", job.run.workers, 1, 4096);
    std::string partText;
    options.text("--part", partText);
    if (std::optional<int> done = parseBake(call, options, arguments)) return *done;
    PartOf part;
    if (!options.given("--part")) return call.usageError("give the part: --part K/M");
    if (std::optional<std::string> error = parsePart(partText, part)) return call.usageError("--part: " + *error);
    if (job.output.formats.png && !job.output.pngScale)
        return call.usageError("--part: a part with png needs --png-scale (the default scale needs the whole bake)");
    job.run.part = part;
    job.run.resume = true;
    const std::string out = absolutePath(job.output.folder);
    // A share that keeps its locks on each machine refuses every run of the
    // part alike: no round of the gather mends it, so no hint of one.
    if (!job.run.unsharedLocks) {
        if (std::optional<std::string> refused = unsharedLocksRefusal(out)) return call.fail(*refused);
    }
    const std::string folderLock = io::JoinPath(out, kLockName), partLock = io::JoinPath(io::JoinPath(out, kPartsFolder), partLockName(part));
    auto held = [&] { return lockHeld(folderLock, true) || lockHeld(partLock, false); };
    const BakeEnd end = bakeWaiting(call, job, held, "part " + part.text() + " of " + io::quote(out));
    // A part submitted again after another run of it finished the bake and a
    // gather gathered it (a node that went on): nothing is left to do. A
    // gathered folder of another bake is refused as the bake refuses it.
    if (end.outcome == BakeOutcome::Refused && end.error.find(kGatheredRefusal) != std::string::npos) {
        std::fprintf(call.out, "%s: %s is gathered: part %s has nothing left to bake\n", call.prefix().c_str(),
                     io::quote(out).c_str(), part.text().c_str());
        return kExitSuccess;
    }
    return endCode(call, job, end,
                   "the gather submits the part again; once its rounds are spent, " + finishCommand(out) +
                       " finishes the bake");
}

std::string farmGatherUsage() {
    return "usage: pelagon farm gather [--round N] [--retries R] [--jobs N] BAKE-OPTIONS...\n"
           "\n"
           "What DIR.farm/gather.sbatch runs: pelagon bake --gather, waiting first while\n"
           "parts still hold the folder, and again when the gather fails while they do.\n"
           "When parts are missing or damaged and this is round N < R, it submits them\n"
           "again (DIR.farm/parts.sbatch, each part resuming what its record holds) and\n"
           "DIR.farm/gather.sbatch for round N + 1 after them, records the jobs in\n"
           "DIR.farm/jobs.json, prints\n"
           "  gather: part 2/8 (frames 50-99) missing; resubmitted as job 1234, round 1 of\n"
           "  2; the next gather is job 1235\n"
           "and ends 0; in round R it fails naming them and the command that finishes\n"
           "the bake.\n"
           "\n"
           "options:\n"
           "  --round N              this gather's round (default 0, the first)\n"
           "  --retries R            the rounds of parts submitted again (default 2)\n"
           "\n"
           "exit status: 0 gathered, or the parts missing submitted again; else as\n"
           "pelagon bake --gather\n";
}

int runFarmGather(Invocation& call) {
    BakeArguments arguments;
    BakeJob& job = arguments.job;
    OptionParser options;
    addBakeOptions(options, arguments);
    options.integer("--jobs", job.run.workers, 1, 4096);
    int round = 0, retries = 2;
    options.integer("--round", round, 0, 100);
    options.integer("--retries", retries, 0, 100);
    if (std::optional<int> done = parseBake(call, options, arguments)) return *done;
    job.run.gather = true;
    const std::string out = absolutePath(job.output.folder);
    const std::string farm = farmFolder(out), folderLock = io::JoinPath(out, kLockName);
    // A gather a person submitted (the command a failure names) counts among
    // the folder's jobs from now on.
    FarmRecord record;
    std::string error;
    const bool recorded = readFarmRecord(farm, record, error);
    if (!error.empty()) return call.fail(error);
    if (const char* own = std::getenv("SLURM_JOB_ID"); recorded && own != nullptr) {
        const bool listed = std::any_of(record.jobs.begin(), record.jobs.end(), [&](const FarmJob& j) { return j.id == own; });
        if (!listed && std::string(own).find_first_not_of("0123456789") == std::string::npos && *own != '\0') {
            record.jobs.push_back({own, "gather", round});
            if (!writeFarmRecord(farm, record, error)) return call.fail(error);
        }
    }
    auto held = [&] { return lockHeld(folderLock, false); };
    const BakeEnd end = bakeWaiting(call, job, held, io::quote(out));
    const std::string finish = finishCommand(out);
    if (end.outcome != BakeOutcome::Failed || end.parts.empty())
        return endCode(call, job, end, finish + " finishes the bake");
    const std::string named = partsNamed(end.error);
    if (round >= retries) {
        const char* them = end.parts.size() == 1 ? "it" : "them";
        const std::string rounds =
            round == 0 ? std::string()
                       : " after " + std::to_string(round) + (round == 1 ? " round" : " rounds") + " of submitting " +
                             them + " again";
        return call.fail(end.error + rounds + " (their logs are in " + io::quote(farm) + "); once what stops " + them +
                         " is mended, " + finish + " finishes the bake");
    }

    // Round N + 1: the parts again, as arrays of the size submitted, and a
    // gather after them; each job recorded as soon as it is queued.
    if (readFarmRecord(farm, record, error) || error.empty()) error.clear();
    else return call.fail(end.error + "; " + error + "; " + finish + " finishes the bake");
    if (record.arraySize < 1) record.arraySize = 1000;
    record.retries = retries;
    std::vector<std::string> ids;
    const std::string partsScript = farm + "/parts.sbatch", gatherScript = farm + "/gather.sbatch";
    for (const PartArray& a : partArrays(end.parts, record.arraySize)) {
        std::vector<std::string> argv{"--array=" + a.indices, partsScript};
        if (a.first > 0) argv.push_back(std::to_string(a.first));
        const std::optional<std::string> id = submitJob(argv, error);
        if (!id)
            return call.fail(end.error + "; submitting " + (end.parts.size() == 1 ? "it" : "them") +
                             " again failed (" + error + "); " + finish + " finishes the bake");
        ids.push_back(*id);
        record.jobs.push_back({*id, "parts", round + 1});
        writeFarmRecord(farm, record, error);
    }
    std::string dependency = "--dependency=afterany";
    for (const std::string& id : ids) dependency += ":" + id;
    const std::optional<std::string> next = submitJob({dependency, gatherScript, std::to_string(round + 1)}, error);
    if (!next)
        return call.fail(end.error + "; they are submitted again as " + jobList(ids) +
                         ", but the gather after them is not (" + error + "); " + finish + " finishes the bake");
    record.jobs.push_back({*next, "gather", round + 1});
    if (!writeFarmRecord(farm, record, error)) call.fail(error);
    std::fprintf(call.out, "gather: %s missing; resubmitted as %s, round %d of %d; the next gather is job %s\n",
                 named.c_str(), jobList(ids).c_str(), round + 1, retries, next->c_str());
    return kExitSuccess;
}

}  // namespace pelagon::tool
