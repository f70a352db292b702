#include "tools/pelagon/FarmCommand.h"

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
#include "tools/pelagon/ExternalCommand.h"

namespace pelagon::tool {

using namespace pelagon::cli;
using namespace pelagon::bake;

const char* const farmSummary = "bake in parts on a Slurm cluster (see farm submit)";
const char* const farmSubmitSummary = "submit a bake to Slurm as a job array of parts and a gather";

namespace {

const char* const kFarmText =
    "A bake splits into parts that separate processes run: pelagon bake --part K/M\n"
    "bakes part K of M (the frames in M contiguous ranges as equal as possible, the\n"
    "first (count mod M) one frame longer) into the shared folder and records it;\n"
    "pelagon bake --gather checks every part and writes the point caches and\n"
    "bake.json, and the folder is then byte for byte the one a bake on one machine\n"
    "writes. Any scheduler's array task K of M maps onto --part K/M; a part or a\n"
    "whole bake stopped at any moment goes on with --resume.\n";

// A word as sh reads it back: bare when it is plain, else in single quotes.
std::string shellWord(const std::string& word) {
    bool plain = !word.empty();
    for (char c : word) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string("_./:=@%+,-").find(c) != std::string::npos;
        plain &= ok;
    }
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string absolute(const std::string& path) {
    std::error_code failed;
    std::filesystem::path p = std::filesystem::absolute(path, failed).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The options farm submit takes for itself, and whether each takes a value.
struct FarmOption {
    const char* name;
    bool value;
};
constexpr FarmOption kFarmOptions[] = {{"--parts", true},     {"--cpus", true},       {"--partition", true},
                                       {"--time", true},      {"--sbatch-arg", true}, {"--no-submit", false}};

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
        const std::size_t equals = a.find('=');
        const std::string name = a.compare(0, 2, "--") == 0 ? a.substr(0, equals) : "";
        const bool inline_ = equals != std::string::npos;
        bool farm = false;
        for (const FarmOption& f : kFarmOptions) {
            if (name != f.name) continue;
            farm = true;
            if (f.value && !inline_) ++i;
        }
        if (farm) continue;
        if (name == "--out" || name == "--plugin") {
            if (!inline_) ++i;
            (name == "--out" ? hasOut : hasPlugin) = true;
            kept.push_back(name);
            kept.push_back(name == "--out" ? out : plugin);
            continue;
        }
        kept.push_back(a);
    }
    if (!hasOut) kept.insert(kept.end(), {"--out", out});
    if (!hasPlugin) kept.insert(kept.end(), {"--plugin", plugin});
    return kept;
}

struct Submission {
    int parts = 0;
    int cpus = 1;
    std::string partition, time;
    std::vector<std::string> sbatchArgs;
    std::string out, scripts, program, workdir;
    std::vector<std::string> bake;  // the bake's arguments
    std::size_t frames = 0;
};

std::string scriptHeader(const Submission& s, const std::string& name, const std::string& log, int cpus,
                         bool array) {
    std::string text;
    text += "#SBATCH --job-name=" + name + "\n";
    if (array) text += "#SBATCH --array=1-" + std::to_string(s.parts) + "\n";
    text += "#SBATCH --cpus-per-task=" + std::to_string(cpus) + "\n";
    text += "#SBATCH --output=" + s.scripts + "/" + log + "\n";
    text += "#SBATCH --open-mode=append\n";
    if (!s.partition.empty()) text += "#SBATCH --partition=" + s.partition + "\n";
    if (!s.time.empty()) text += "#SBATCH --time=" + s.time + "\n";
    for (const std::string& a : s.sbatchArgs) text += "#SBATCH " + a + "\n";
    return text;
}

std::string bakeLine(const Submission& s) {
    std::string line = "cd " + shellWord(s.workdir) + " || exit 1\nexec " + shellWord(s.program) + " bake";
    for (const std::string& a : s.bake) line += " " + shellWord(a);
    return line;
}

std::string partsScript(const Submission& s) {
    const std::string m = std::to_string(s.parts);
    return "#!/bin/sh\n"
           "# The parts of a pelagon bake into " + s.out + ": task K of this Slurm job\n"
           "# array bakes part K of " + m + " and records it in " + s.out + "/parts.\n"
           "# pelagon farm submit wrote it; edit it and submit it again as it is, or for\n"
           "# some parts only, then the gather:\n"
           "#   sbatch " + s.scripts + "/parts.sbatch\n"
           "#   sbatch --array=2,4 " + s.scripts + "/parts.sbatch\n" +
           scriptHeader(s, "pelagon-parts", "part-%a-of-" + m + ".log", s.cpus, true) + bakeLine(s) +
           " --part \"$SLURM_ARRAY_TASK_ID/" + m + "\" --jobs " + std::to_string(s.cpus) + "\n";
}

std::string gatherScript(const Submission& s) {
    return "#!/bin/sh\n"
           "# The gather of the " + std::to_string(s.parts) + " parts of a pelagon bake into " + s.out + ":\n"
           "# it checks every part's record and files, then writes the point caches and\n"
           "# bake.json; when parts are missing or damaged it names each and fails.\n"
           "# pelagon farm submit wrote it; once the parts have run, submit it again with\n"
           "#   sbatch --dependency=afterany:JOBID " + s.scripts + "/gather.sbatch\n" +
           scriptHeader(s, "pelagon-gather", "gather.log", s.cpus, false) + bakeLine(s) + " --gather --jobs " +
           std::to_string(s.cpus) + "\n";
}

std::string commandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + shellWord(a);
    return line;
}

// The job id sbatch --parsable prints ("12345" or "12345;cluster").
std::optional<std::string> jobIdOf(const std::string& out) {
    std::string id = out.substr(0, out.find_first_of(";\n"));
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return id;
}

// text without the white space at its end.
std::string trimmedEnd(std::string text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.pop_back();
    return text;
}

// Why sbatch gave no job id: its first line of complaint, or its exit code; and
// when it exited 0, what it printed instead of the id (escaped and cut, as any
// text a message quotes).
std::string refusal(const CommandResult& r) {
    if (r.status == 0) {
        const std::string printed = trimmedEnd(r.out.empty() ? r.err : r.out);
        return "it exited with code 0 but printed " +
               (printed.empty() ? std::string("nothing") : "no job id: " + io::excerpt(printed));
    }
    const std::string text = trimmedEnd(r.err.substr(0, r.err.find('\n')));
    if (!text.empty()) return io::excerpt(text);
    return r.status < 0 ? "it was killed" : "it exited with code " + std::to_string(r.status);
}

// The options whose values become #SBATCH lines: a line each, so no control
// character (a newline would start a line of shell).
std::optional<std::string> sbatchLineError(const char* option, const std::string& value) {
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::string(option) + ": an #SBATCH line takes no control characters, got " + io::quote(value);
    }
    return std::nullopt;
}

}  // namespace

std::string farmUsage() {
    return std::string("usage: pelagon farm submit --parts M [options] BAKE-OPTIONS...\n\n") + kFarmText +
           "\n"
           "commands:\n"
           "  farm submit   write the sbatch scripts of a bake's parts and its gather\n"
           "                beside the folder (DIR.farm/) and submit them to Slurm\n"
           "\n"
           "See pelagon farm submit --help and pelagon bake --help.\n";
}

int runFarm(Invocation& call) {
    OptionParser options;
    if (std::optional<int> done = call.parse(options)) return *done;
    return call.usageError("expected a subcommand; see \"pelagon farm --help\"");
}

std::string farmSubmitUsage() {
    return std::string(
               "usage: pelagon farm submit --parts M [--cpus C] [--partition P] [--time LIMIT]\n"
               "                           [--sbatch-arg ARG]... [--no-submit] BAKE-OPTIONS...\n"
               "\n") +
           kFarmText +
           "\n"
           "Writes two plain scripts a person can read, edit and submit again, beside the\n"
           "bake's folder DIR:\n"
           "  DIR.farm/parts.sbatch   a job array (--array=1-M, --cpus-per-task=C) whose\n"
           "                          task K runs pelagon bake ... --part K/M --jobs C\n"
           "  DIR.farm/gather.sbatch  pelagon bake ... --gather\n"
           "with pelagon, the plug-in module and DIR by absolute path (the farm shares\n"
           "the file system and the install), run in this folder (a scene file is named\n"
           "as given, as bake.json records it), and their logs\n"
           "DIR.farm/part-K-of-M.log and DIR.farm/gather.log. Submits the array, then the\n"
           "gather with --dependency=afterany on it (it runs once every task has ended,\n"
           "in any state, and names the parts to run again itself), and prints one line\n"
           "per job: \"parts JOBID\" and \"gather JOBID\".\n"
           "\n"
           "options:\n"
           "  --parts M              the number of parts (1 <= M <= the bake's frames)\n"
           "  --cpus C               CPUs per part, and its worker processes (default 1)\n"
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
           "exit status: 0 submitted (or written), 1 sbatch missing or refusing, or a\n"
           "script not written, 2 bad options\n";
}

int runFarmSubmit(Invocation& call) {
    BakeArguments arguments;
    BakeJob& job = arguments.job;
    OptionParser options;
    addBakeOptions(options, arguments);
    Submission s;
    bool noSubmit = false;
    options.integer("--parts", s.parts, 1, 100000000);
    options.integer("--cpus", s.cpus, 1, 4096);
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
        if (options.given(own))
            return call.usageError(std::string(own) + ": the farm sets it (parts run --part K/M --jobs C, then --gather)");
    }
    if (!options.given("--parts")) return call.usageError("give the number of parts: --parts M");
    if (std::optional<std::string> error = finishBakeOptions(options, arguments)) return call.usageError(*error);
    if (job.output.formats.png && !job.output.pngScale)
        return call.usageError("--format: a farm bake with png needs --png-scale (the default scale needs the whole bake)");
    std::vector<std::pair<const char*, const std::string*>> lines = {{"--partition", &s.partition},
                                                                      {"--time", &s.time}};
    for (const std::string& a : s.sbatchArgs) lines.emplace_back("--sbatch-arg", &a);
    for (const auto& [option, value] : lines) {
        if (std::optional<std::string> error = sbatchLineError(option, *value)) return call.usageError(*error);
    }
    s.out = absolute(job.output.folder);
    s.scripts = s.out + ".farm";
    if (std::optional<std::string> error = sbatchLineError("--out", s.out)) return call.usageError(*error);
    for (const std::string* path : {&s.out, &s.scripts}) {
        if (path->find_first_of(" \t'\"\\") != std::string::npos)
            return call.usageError("--out: an #SBATCH line cannot name " + io::quote(*path) +
                                   " (spaces or quotes); choose a folder without them");
    }

    job.run.part = PartOf{1, s.parts};
    const BakeEnd checked = checkBakeJob(job, s.frames);
    switch (checked.outcome) {
        case BakeOutcome::Done: break;
        case BakeOutcome::FramesRefused:
            return call.usageError((job.frames.loop ? "--loop: " : "--frames: ") + checked.error);
        case BakeOutcome::Refused:
            return call.usageError("--parts " + std::to_string(s.parts) + ": the bake has " + std::to_string(s.frames) +
                                   " frame" + (s.frames == 1 ? "" : "s") + ", fewer than its parts");
        default: return call.fail(checked.error);
    }
    std::error_code here;
    s.workdir = std::filesystem::current_path(here).string();
    s.program = host::ProgramPath();
    if (s.program.empty()) return call.fail("cannot tell where this program is, for the scripts");
    const std::string plugin = absolute(job.source.plugin.empty() ? host::DefaultPluginPath() : job.source.plugin);
    s.bake = bakeArguments(call.args(), s.out, plugin);

    std::error_code made;
    std::filesystem::create_directories(s.scripts, made);
    if (made) return call.fail("cannot make the folder " + io::quote(s.scripts) + ": " + made.message());
    const std::string partsPath = s.scripts + "/parts.sbatch", gatherPath = s.scripts + "/gather.sbatch";
    std::string error;
    if (!io::WriteFileAtomically(partsPath, partsScript(s), error) ||
        !io::WriteFileAtomically(gatherPath, gatherScript(s), error))
        return call.fail(error);

    const std::vector<std::string> submitParts{"sbatch", "--parsable", partsPath};
    auto submitGather = [&](const std::string& id) {
        return std::vector<std::string>{"sbatch", "--parsable", "--dependency=afterany:" + id, gatherPath};
    };
    if (noSubmit) {
        std::fprintf(call.out, "%s\n%s\n", commandLine(submitParts).c_str(), commandLine(submitGather("JOBID")).c_str());
        return kExitSuccess;
    }
    const CommandResult parts = runExternal(submitParts);
    if (!parts.started) return call.fail("cannot run sbatch: " + parts.error);
    std::optional<std::string> partsId = jobIdOf(parts.out);
    if (parts.status != 0 || !partsId) return call.fail("sbatch refused the parts: " + refusal(parts));
    std::fprintf(call.out, "parts %s\n", partsId->c_str());
    std::fflush(call.out);
    const CommandResult gatherRun = runExternal(submitGather(*partsId));
    std::optional<std::string> gatherId = jobIdOf(gatherRun.out);
    if (!gatherRun.started || gatherRun.status != 0 || !gatherId)
        return call.fail("sbatch refused the gather (the parts are job " + *partsId +
                         "): " + (gatherRun.started ? refusal(gatherRun) : gatherRun.error));
    std::fprintf(call.out, "gather %s\n", gatherId->c_str());
    return kExitSuccess;
}

}  // namespace pelagon::tool
