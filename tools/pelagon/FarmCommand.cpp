/*
 * Turns one bake command line into two shell scripts for Slurm and queues them, and holds the help
 * text for doing so. A submission checks its options, asks the cluster about earlier jobs and its
 * limits, writes the scripts and only then submits. One Submission value is filled along that path
 * and read by the script builders, so its array size and CPU counts have to be settled before the
 * scripts are built. Each accepted job id is recorded before the next job is submitted, and the
 * gather goes last because its dependency names the ids of the part arrays.
 */
#include "tools/pelagon/FarmCommand.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/HeadlessHost.h"
#include "io/AtomicFile.h"
#include "io/MessageText.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/pelagon/BakeOptions.h"
#include "tools/pelagon/FarmFolder.h"

namespace pelagon::tool {

using namespace pelagon::cli;
using namespace pelagon::bake;

// A const pointer at namespace scope would be local to this file; the extern declaration in
// FarmCommand.h gives these two external linkage, so that include has to stay.
const char* const farmSummary = "bake in parts on a Slurm cluster (see farm submit)";
const char* const farmSubmitSummary = "submit a bake to Slurm as a job array of parts and a gather";

namespace {

// Both usage texts below include this. As an example of the split it describes, 10 frames in 4
// parts give ranges of 3, 3, 2 and 2 frames, since 10 mod 4 is 2.
const char* const kFarmText =
    "A bake splits into parts that separate processes run: pelagon bake --part K/M\n"
    "bakes part K of M (the frames in M contiguous ranges as equal as possible, the\n"
    "first (count mod M) one frame longer) into the shared folder and records it;\n"
    "pelagon bake --gather checks every part and writes the point caches and\n"
    "bake.json, and the folder is then byte for byte the one a bake on one machine\n"
    "writes. Any scheduler's array task K of M maps onto --part K/M; a part or a\n"
    "whole bake stopped at any moment goes on with --resume.\n";

// The options farm submit takes for itself, and whether each takes a value.
struct FarmOption {
    const char* name;
    bool value;
};
// This has to agree with the options runFarmSubmit registers for itself. One missing here would be
// passed on to the bake command in the scripts, and a wrong value flag would leave the option's
// value behind or swallow the argument after it.
constexpr FarmOption kFarmOptions[] = {{"--parts", true},      {"--cpus", true},       {"--gather-cpus", true},
                                       {"--retries", true},    {"--partition", true},  {"--time", true},
                                       {"--sbatch-arg", true}, {"--no-submit", false}};

// The bake's own arguments from farm submit's: its options dropped, --out and
// --plugin made absolute (and added when they were not given). A scene stays
// as it was named, since bake.json records it so: the scripts run in the
// folder farm submit ran in.
std::vector<std::string> bakeArguments(const std::vector<std::string>& args, const std::string& out,
                                       const std::string& plugin) {
    std::vector<std::string> kept;
    bool hasPlugin = false, hasOut = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first '=' separates name from value, so "--out=a=b" has the name "--out".
        // Without one, substr(0, npos) takes the whole argument.
        const std::size_t equals = a.find('=');
        // An argument that does not begin with "--" gets an empty name, matches no option and is
        // kept as it is, even when it contains '='.
        const std::string name = a.compare(0, 2, "--") == 0 ? a.substr(0, equals) : "";
        const bool inline_ = equals != std::string::npos;
        bool farm = false;
        for (const FarmOption& f : kFarmOptions) {
            if (name != f.name) continue;
            farm = true;
            // "--parts 8" is two arguments and "--parts=8" is one; the value is skipped here only
            // in the first form.
            if (f.value && !inline_) ++i;
        }
        if (farm) continue;
        if (name == "--out" || name == "--plugin") {
            if (!inline_) ++i;
            (name == "--out" ? hasOut : hasPlugin) = true;
            // Whichever form was given, the result is two arguments: "--out=x" run in /work
            // becomes "--out" and "/work/x". An option given twice gets the same resolved value
            // both times.
            kept.push_back(name);
            kept.push_back(name == "--out" ? out : plugin);
            continue;
        }
        kept.push_back(a);
    }
    // A folder or plug-in left to its default is spelled out too, so the jobs use the one resolved
    // at submission whatever the default would be where they run.
    if (!hasOut) kept.insert(kept.end(), {"--out", out});
    if (!hasPlugin) kept.insert(kept.end(), {"--plugin", plugin});
    return kept;
}

// All that the two scripts are built from. The option parser fills the counts and texts, and
// runFarmSubmit derives the rest before it calls partsScript and gatherScript.
struct Submission {
    int parts = 0;
    int cpus = 1;
    // Zero stands for not yet chosen; runFarmSubmit sets a default when --gather-cpus is absent.
    int gatherCpus = 0;
    int retries = 2;
    // Must be at least 1 by the time it reaches partArrays, which divides by it.
    int arraySize = 0;  // parts per job array
    std::string partition, time;
    std::vector<std::string> sbatchArgs;
    std::string out, scripts, program, workdir;
    std::vector<std::string> bake;  // the bake's arguments
    std::size_t frames = 0;
};

// The #SBATCH lines of both scripts. Slurm's own lines (a task cancelled, a
// time limit) go to DIR.farm/slurm.log; what the script runs prints goes to
// its log of its own, which the script opens itself, so that a part's log is
// named by its number and any path is written exactly.
std::string scriptHeader(const Submission& s, const std::string& name, int cpus, bool parts) {
    std::string text;
    // sbatch stops looking for #SBATCH lines at the first shell command, so this block has to come
    // before the lines that farmLine writes.
    text += "#SBATCH --job-name=" + name + "\n";
    // The script carries its own --array line only when one array holds every part. With 2500
    // parts and an array size of 1000 it has none, and each sbatch call passes its own --array
    // instead.
    if (parts && s.parts <= s.arraySize) text += "#SBATCH --array=1-" + std::to_string(s.parts) + "\n";
    text += "#SBATCH --cpus-per-task=" + std::to_string(cpus) + "\n";
    text += "#SBATCH --output=" + sbatchPath(s.scripts + "/slurm.log") + "\n";
    text += "#SBATCH --open-mode=append\n";
    // A part lost with its node is not held back by Slurm's requeue: the gather
    // submits it again at once. The gather itself is requeued.
    text += parts ? "#SBATCH --no-requeue\n" : "#SBATCH --requeue\n";
    if (!s.partition.empty()) text += "#SBATCH --partition=" + s.partition + "\n";
    if (!s.time.empty()) text += "#SBATCH --time=" + s.time + "\n";
    for (const std::string& a : s.sbatchArgs) text += "#SBATCH " + a + "\n";
    return text;
}

// The shell lines that both scripts end with. log must already be quoted for the shell and command
// is inserted as it is; the other values are quoted here. Output is redirected before cd, so a
// failing cd is reported in the log as well. The final exec replaces the shell, which makes the
// program's exit status the job's. There is no newline at the end, because the callers append
// further options to the command.
std::string farmLine(const Submission& s, const std::string& log, const std::string& command) {
    std::string line = "exec >>" + log + " 2>&1\ncd " + shellWord(s.workdir) + " || exit 1\nexec " +
                       shellWord(s.program) + " " + command;
    for (const std::string& a : s.bake) line += " " + shellWord(a);
    return line;
}

// The part number is worked out when the task runs, so one script serves every array: task 5 of an
// array submitted with the argument 1000 bakes part 1005, and without an argument part 5. The
// comment lines in the script contain the output path, which is one reason a newline in that path
// has to be refused beforehand.
std::string partsScript(const Submission& s) {
    const std::string m = std::to_string(s.parts);
    // Quoted and unquoted pieces join into one shell word, with $part left for the shell to
    // expand. For 8 parts and the folder /w/b.farm, task 3 logs to /w/b.farm/part-3-of-8.log.
    const std::string log = shellWord(s.scripts + "/part-") + "\"$part\"-of-" + m + ".log";
    return "#!/bin/sh\n"
           "# The parts of a pelagon bake into " + s.out + ": task I of this Slurm job\n"
           "# array, given F as its argument (none: 0), bakes part I + F of " + m + ", resuming\n"
           "# what its record in " + s.out + "/parts holds, and records it; it waits\n"
           "# for a process still holding its part (a node that hung and came back).\n"
           "# pelagon farm submit wrote it and submitted arrays of at most " + std::to_string(s.arraySize) +
           " tasks;\n"
           "# the gather submits the parts missing again itself. Whatever the bake lacks,\n"
           "#   " + finishCommand(s.out) + "\n"
           "# finishes it.\n" +
           scriptHeader(s, "pelagon-parts", s.cpus, true) + "part=$((SLURM_ARRAY_TASK_ID + ${1:-0}))\n" +
           farmLine(s, log, "farm part") + " --part \"$part/" + m + "\" --jobs " + std::to_string(s.cpus) + "\n";
}

// The first submission passes no argument, so "${1:-0}" gives round 0. The worker count passed as
// --jobs equals the CPUs requested in the header, so the two have to change together, as in
// partsScript.
std::string gatherScript(const Submission& s) {
    return "#!/bin/sh\n"
           "# The gather of the " + std::to_string(s.parts) + " parts of a pelagon bake into " + s.out + ":\n"
           "# it checks every part's record and files, then writes the point caches and\n"
           "# bake.json. When parts are missing or damaged it submits them again and a\n"
           "# gather after them (its argument: the round, none: 0), up to " + std::to_string(s.retries) +
           " rounds, and\n"
           "# then names them and fails. Submitted again as it is, it starts its rounds\n"
           "# afresh and finishes the bake:\n"
           "#   " + finishCommand(s.out) + "\n" +
           scriptHeader(s, "pelagon-gather", s.gatherCpus, false) +
           farmLine(s, shellWord(s.scripts + "/gather.log"), "farm gather") + " --round \"${1:-0}\" --retries " +
           std::to_string(s.retries) + " --jobs " + std::to_string(s.gatherCpus) + "\n";
}

// The options whose values become #SBATCH lines: a line each, so no control
// character (a newline would start a line of shell).
std::optional<std::string> sbatchLineError(const char* option, const std::string& value) {
    for (const char c : value) {
        // Where char is signed, a byte of a UTF-8 name such as 0xC3 would be -61 and so fall below
        // 0x20; as unsigned it is 195 and passes.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::string(option) + ": an #SBATCH line takes no control characters, got " + io::quote(value);
    }
    return std::nullopt;
}

}  // namespace

std::string farmUsage() {
    return std::string("usage: pelagon farm submit --parts M [options] BAKE-OPTIONS...\n"
                       "       pelagon farm status [--json] DIR\n\n") +
           kFarmText +
           "\n"
           "commands:\n"
           "  farm submit   write the sbatch scripts of a bake's parts and its gather\n"
           "                beside the folder (DIR.farm/) and submit them to Slurm\n"
           "  farm status   how far the bake in a folder has got, from its records\n"
           "  farm part     what the parts' script runs: bake --part K/M --resume,\n"
           "                waiting while another process holds the part\n"
           "  farm gather   what the gather's script runs: bake --gather, waiting while\n"
           "                parts hold the folder, and submitting the parts missing or\n"
           "                damaged again with a gather after them, for some rounds\n"
           "\n"
           "See pelagon farm submit --help, pelagon farm status --help and pelagon bake\n"
           "--help.\n";
}

// The bare command does no work of its own: either the parser settles the call and supplies the
// exit code, or the missing subcommand is a usage error.
int runFarm(Invocation& call) {
    OptionParser options;
    if (std::optional<int> done = call.parse(options)) return *done;
    return call.usageError("expected a subcommand; see \"pelagon farm --help\"");
}

std::string farmSubmitUsage() {
    return std::string(
               "usage: pelagon farm submit --parts M [--cpus C] [--gather-cpus G] [--retries R]\n"
               "                           [--partition P] [--time LIMIT] [--sbatch-arg ARG]...\n"
               "                           [--no-submit] BAKE-OPTIONS...\n"
               "\n") +
           kFarmText +
           "\n"
           "Writes two plain scripts a person can read, edit and submit again, beside the\n"
           "bake's folder DIR:\n"
           "  DIR.farm/parts.sbatch   a job array (--cpus-per-task=C, --no-requeue) whose\n"
           "                          task K runs pelagon farm part ... --part K/M --jobs C\n"
           "                          (a part resuming what its record holds)\n"
           "  DIR.farm/gather.sbatch  pelagon farm gather ... (--cpus-per-task=G)\n"
           "with pelagon, the plug-in module and DIR by absolute path (the farm shares\n"
           "the file system and the install; any path but one with a control character),\n"
           "run in this folder (a scene file is named as given, as bake.json records it),\n"
           "with their logs DIR.farm/part-K-of-M.log and DIR.farm/gather.log (Slurm's own\n"
           "lines in DIR.farm/slurm.log) and the jobs in DIR.farm/jobs.json. Submits the\n"
           "parts as arrays of at most the cluster's MaxArraySize - 1 tasks, then the\n"
           "gather with --dependency=afterany on all of them, and prints one line per\n"
           "job: \"parts JOBID\" (one per array) and \"gather JOBID\". When parts are\n"
           "missing or damaged the gather submits them again and a gather after them, up\n"
           "to R rounds (logged in DIR.farm/gather.log); after those it names them and\n"
           "fails, and\n"
           "  sbatch DIR.farm/gather.sbatch\n"
           "finishes the bake with rounds of its own. A folder whose earlier farm bake\n"
           "still has jobs pending or running is refused.\n"
           "\n"
           "options:\n"
           "  --parts M              the number of parts (1 <= M <= the bake's frames)\n"
           "  --cpus C               CPUs per part, and its worker processes (default 1)\n"
           "  --gather-cpus G        CPUs of the gather (default: C, at least 4 where a\n"
           "                         node of the partition has them)\n"
           "  --retries R            rounds of parts submitted again by the gather\n"
           "                         (default 2; 0: none)\n"
           "  --partition P          the Slurm partition of both jobs\n"
           "  --time LIMIT           their time limit, as sbatch --time takes it\n"
           "  --sbatch-arg ARG       one more #SBATCH line of both scripts, e.g.\n"
           "                         --sbatch-arg=--account=sea; repeatable\n"
           "  --no-submit            write the scripts and print the sbatch command lines\n"
           "                         instead of running them\n"
           "\n"
           "BAKE-OPTIONS are those of pelagon bake (see pelagon bake --help) but --jobs,\n"
           "--part, --gather, --resume and --dry-run, which the farm sets; a bake with png\n"
           "needs --png-scale.\n"
           "\n"
           "exit status: 0 submitted (or written), 1 sbatch missing or refusing, a script\n"
           "not written, or an earlier farm bake of the folder still queued or running,\n"
           "2 bad options\n";
}

// Runs a submission from option parsing to the last job id. Mistakes in the command line go
// through usageError; what the file system, the program's own location or the cluster refuses goes
// through fail. The checks come before the first write, so a submission they refuse leaves the
// scripts of an earlier one as they were.
int runFarmSubmit(Invocation& call) {
    BakeArguments arguments;
    BakeJob& job = arguments.job;
    OptionParser options;
    addBakeOptions(options, arguments);
    Submission s;
    bool noSubmit = false;
    options.integer("--parts", s.parts, 1, 100000000);
    options.integer("--cpus", s.cpus, 1, 4096);
    options.integer("--gather-cpus", s.gatherCpus, 1, 4096);
    options.integer("--retries", s.retries, 0, 100);
    options.text("--partition", s.partition);
    options.text("--time", s.time);
    options.list("--sbatch-arg", s.sbatchArgs);
    options.flag("--no-submit", noSubmit);
    // The bake options the farm sets itself.
    int jobs = 0;
    std::string part;
    bool gather = false, resume = false, dryRun = false;
    options.integer("--jobs", jobs, 1, 4096);
    options.text("--part", part);
    options.flag("--gather", gather);
    options.flag("--resume", resume);
    options.flag("--dry-run", dryRun);
    if (std::optional<int> done = call.parse(options)) return *done;
    for (const char* own : {"--jobs", "--part", "--gather", "--resume", "--dry-run"}) {
        // These options are registered above so that giving one leads to this explanation; their
        // parsed values are not used for anything else.
        if (options.given(own))
            return call.usageError(std::string(own) + ": the farm sets it (parts run --part K/M --jobs C, then --gather)");
    }
    if (!options.given("--parts")) return call.usageError("give the number of parts: --parts M");
    const bool gatherCpusGiven = options.given("--gather-cpus");
    // A provisional default of at least 4. It may be lowered further down, once the cluster has
    // told how large its nodes are.
    if (!gatherCpusGiven) s.gatherCpus = std::max(s.cpus, 4);
    if (std::optional<std::string> error = finishBakeOptions(options, arguments)) return call.usageError(*error);
    // A part sees only its own frames, so a scale that depends on all of them cannot be worked out
    // there and has to be given.
    if (job.output.formats.png && !job.output.pngScale)
        return call.usageError("--format: a farm bake with png needs --png-scale (the default scale needs the whole bake)");
    std::vector<std::pair<const char*, const std::string*>> lines = {{"--partition", &s.partition},
                                                                      {"--time", &s.time}};
    // The list holds pointers into s.sbatchArgs, so that vector must not change until the checks
    // below are done.
    for (const std::string& a : s.sbatchArgs) lines.emplace_back("--sbatch-arg", &a);
    for (const auto& [option, value] : lines) {
        if (std::optional<std::string> error = sbatchLineError(option, *value)) return call.usageError(*error);
    }
    // The script folder is derived from the absolute path, so the log and script paths built on it
    // do not depend on the directory a job starts in.
    s.out = absolutePath(job.output.folder);
    s.scripts = farmFolder(s.out);
    // The folder's path goes into the scripts quoted, whatever its bytes; a
    // control character (a newline above all) is refused.
    if (std::optional<std::string> error = sbatchLineError("--out", s.out)) return call.usageError(*error);

    // Part 1 of M is checked on behalf of them all. The check also fills in s.frames, which the
    // messages below and the job record use.
    job.run.part = PartOf{1, s.parts};
    const BakeEnd checked = checkBakeJob(job, s.frames);
    switch (checked.outcome) {
        case BakeOutcome::Done: break;
        case BakeOutcome::FramesRefused:
            // The check returns only the reason, so the option it belongs to is named here,
            // depending on how the frames were chosen.
            return call.usageError((job.frames.loop ? "--loop: " : "--frames: ") + checked.error);
        case BakeOutcome::Refused:
            return call.usageError("--parts " + std::to_string(s.parts) + ": the bake has " + std::to_string(s.frames) +
                                   " frame" + (s.frames == 1 ? "" : "s") + ", fewer than its parts");
        default: return call.fail(checked.error);
    }
    std::error_code here;
    // Scene names stay as they were typed, so a relative one is resolved against this folder:
    // farmLine makes each script change to it first.
    s.workdir = std::filesystem::current_path(here).string();
    s.program = host::ProgramPath();
    if (s.program.empty()) return call.fail("cannot tell where this program is, for the scripts");
    const std::string plugin = absolutePath(job.source.plugin.empty() ? host::DefaultPluginPath() : job.source.plugin);
    s.bake = bakeArguments(call.args(), s.out, plugin);

    // One farm bake of a folder at a time: an earlier submission's jobs that
    // the cluster has not ended refuse this one.
    FarmRecord earlier;
    std::string error;
    const bool hasEarlier = readFarmRecord(s.scripts, earlier, error);
    // A return of false from readFarmRecord means either no record or an unusable one, and only
    // error tells them apart. An unusable record stops the command here even with --no-submit,
    // since nobody can tell which jobs it listed.
    if (!error.empty()) return call.fail(error);
    if (hasEarlier && !noSubmit) {
        std::vector<std::string> ids;
        for (const FarmJob& j : earlier.jobs) ids.push_back(j.id);
        const std::optional<std::vector<LiveJob>> live = liveJobs(ids, error);
        // No answer from squeue is not the same as no live jobs. Going on here could put two bakes
        // to work in one folder, so the submission stops.
        if (!live) return call.fail("cannot ask squeue about the folder's earlier farm bake: " + error);
        if (!live->empty()) {
            std::vector<std::string> running;
            for (const LiveJob& j : *live) running.push_back(j.id);
            return call.fail(io::quote(s.out) + " has a farm bake whose " + jobList(running) +
                             (live->size() == 1 ? " is" : " are") +
                             " still pending or running: wait for them to end, or scancel them, first");
        }
    }

    // Slurm's default MaxArraySize (1001) where the cluster cannot be asked:
    // sbatch then says why.
    s.arraySize = 1000;
    if (!noSubmit) {
        if (const std::optional<int> limit = maxArraySize(error)) {
            // Slurm's task indices run up to MaxArraySize - 1, so a limit of 1001 allows tasks 1
            // to 1000. A limit of 1 would give an array size of 0, which partArrays cannot divide
            // by.
            if (*limit < 2)
                return call.fail("the cluster takes no job arrays (MaxArraySize = " + std::to_string(*limit) + ")");
            s.arraySize = *limit - 1;
        }
        // The default gather's CPUs on a cluster of smaller nodes: as many as
        // its largest node has (and never fewer than the parts').
        if (!gatherCpusGiven) {
            // With 1 CPU per part the provisional 4 drops to 2 where the largest node has 2:
            // max(1, min(4, 2)). With 8 per part it stays 8 whatever the node size. When sinfo
            // gives no number the provisional value stands.
            if (const std::optional<int> most = largestNodeCpus(s.partition))
                s.gatherCpus = std::max(s.cpus, std::min(s.gatherCpus, *most));
        }
    }
    std::error_code made;
    std::filesystem::create_directories(s.scripts, made);
    if (made) return call.fail("cannot make the folder " + io::quote(s.scripts) + ": " + made.message());
    const std::string partsPath = s.scripts + "/parts.sbatch", gatherPath = s.scripts + "/gather.sbatch";
    // Both scripts have to be on disk before the first sbatch call, because sbatch is given their
    // paths. If either cannot be written, nothing is submitted.
    if (!io::WriteFileAtomically(partsPath, partsScript(s), error) ||
        !io::WriteFileAtomically(gatherPath, gatherScript(s), error))
        return call.fail(error);

    std::vector<int> all;
    for (int k = 1; k <= s.parts; ++k) all.push_back(k);
    std::vector<std::vector<std::string>> arrays;
    // For 2500 parts and an array size of 1000 this gives three arrays, with indices 1-1000,
    // 1-1000 and 1-500 and offsets 0, 1000 and 2000.
    for (const PartArray& a : partArrays(all, s.arraySize)) {
        // One array of every part is the script as it stands.
        std::vector<std::string> argv{partsPath};
        // sbatch takes its own options before the script path and hands whatever follows the path
        // to the script. The third array of that example is therefore "--array=1-500", the path,
        // "2000". An offset of 0 is left out, as the script assumes it.
        if (s.parts > s.arraySize) argv.insert(argv.begin(), "--array=" + a.indices);
        if (a.first > 0) argv.push_back(std::to_string(a.first));
        arrays.push_back(argv);
    }
    // Ids 12 and 13 become "--dependency=afterany:12:13". With afterany the gather starts once
    // those arrays have ended in whatever state, so it also runs when parts failed and can submit
    // them again.
    auto gatherArguments = [&](const std::vector<std::string>& ids) {
        std::string dependency = "--dependency=afterany";
        for (const std::string& id : ids) dependency += ":" + id;
        return std::vector<std::string>{dependency, gatherPath};
    };
    // The commands are printed quoted for the shell, with the word JOBID where the ids of the part
    // arrays belong. No job record is written on this path and the cluster was not asked for its
    // limits, so the arrays are cut at the default of 1000.
    if (noSubmit) {
        for (const auto& argv : arrays) {
            std::vector<std::string> line{"sbatch", "--parsable"};
            line.insert(line.end(), argv.begin(), argv.end());
            std::fprintf(call.out, "%s\n", commandLine(line).c_str());
        }
        std::vector<std::string> line{"sbatch", "--parsable"};
        for (const std::string& a : gatherArguments({"JOBID"})) line.push_back(a);
        std::fprintf(call.out, "%s\n", commandLine(line).c_str());
        return kExitSuccess;
    }
    // The fields are filled by position, so this has to follow the order in which FarmRecord
    // declares them. The job list starts empty: from the first noted job on, the record replaces
    // the one of the earlier submission.
    FarmRecord record{s.parts, s.frames, s.arraySize, s.retries, {}};
    std::vector<std::string> partIds;
    // The record lists every job as soon as it is queued, so that a farm bake
    // half submitted still refuses a second one.
    auto note = [&](const std::string& id, const char* role) {
        record.jobs.push_back({id, role, 0});
        std::string unwritten;
        if (!writeFarmRecord(s.scripts, record, unwritten)) call.fail(unwritten);
    };
    for (const auto& argv : arrays) {
        const std::optional<std::string> id = submitJob(argv, error);
        // The first refusal ends the submission, and arrays accepted before it stay queued. The
        // message therefore names them, unless there are none. A text that begins with "cannot
        // run" comes from refusal() in FarmFolder.cpp and already names sbatch, so it is passed on
        // without a prefix.
        if (!id)
            return call.fail(error.rfind("cannot run", 0) == 0 ? error
                             : partIds.empty() ? "sbatch refused the parts: " + error
                                               : "sbatch refused the parts (" + jobList(partIds) + " queued): " + error);
        partIds.push_back(*id);
        note(*id, "parts");
        // Flushed after each job, so that a reader of a pipe or file has this id even while later
        // sbatch calls are still running or if one of them fails.
        std::fprintf(call.out, "parts %s\n", id->c_str());
        std::fflush(call.out);
    }
    // Submitted only after every array was accepted, since partIds must be complete for the
    // dependency to cover all the parts.
    const std::optional<std::string> gatherId = submitJob(gatherArguments(partIds), error);
    if (!gatherId)
        return call.fail("sbatch refused the gather (the parts are " + jobList(partIds) + "): " + error);
    note(*gatherId, "gather");
    std::fprintf(call.out, "gather %s\n", gatherId->c_str());
    return kExitSuccess;
}

}  // namespace pelagon::tool
