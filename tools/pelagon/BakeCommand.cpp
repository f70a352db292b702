/*
 * Turns the bake command line into a BakeJob and the way the job ends into an exit code. runBake
 * declares the options, parses them once, and then takes one of two paths: checking a gathered
 * folder with verifyFolder, or completing the job with finishBakeOptions, refusing options that
 * exclude each other, and calling runBakeJob. Mistakes on the command line end in usageError,
 * trouble in the work itself in fail.
 */
#include "tools/pelagon/BakeCommand.h"

#include <cstdio>
#include <optional>
#include <string>

#include "tools/bake/job/BakeJob.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/cli/OceanSource.h"
#include "tools/pelagon/BakeOptions.h"

namespace pelagon::tool {

using namespace pelagon::cli;
using namespace pelagon::bake;

const char* const bakeSummary = "bake frames of the ocean as mesh caches and tileable maps";

// The frames, output and ocean sections come from functions of their own, and the first two stand
// beside the code that declares their options. The exit status paragraph has to agree with
// bakeExit, and the option texts with the checks in runBake. Adjacent literals join before any +
// applies, so each + needs a std::string on one side.
std::string bakeUsage() {
    return "usage: pelagon bake (--frames A-B | --loop) [options]\n"
           "       pelagon bake --verify DIR [--jobs N] [--quiet]\n"
           "\n"
           "Evaluates the ocean at a sequence of frames and writes them into a folder:\n"
           "  obj  ocean.FFFF.obj per frame, the mesh with texture coordinates (--uv)\n"
           "  pc2  ocean.pc2, a point cache of every vertex per frame, and ocean.obj, the\n"
           "       topology (the first frame's mesh)\n"
           "  mdd  ocean.mdd, likewise, and ocean.obj\n"
           "  exr  displacement.FFFF.exr (R, G, B = X displacement, height, Z displacement\n"
           "       in object units), normal.FFFF.exr (R, G, B = unit normal, Y up) and\n"
           "       foam.FFFF.exr (Y = foam 0 to 1): OpenEXR, lossless compression\n"
           "  png  the same maps as 16-bit PNG; value = offset + code / 65535 * range,\n"
           "       offset and range in each file's text and in the sidecar\n"
           "and bake.json, the sidecar: the ocean's parameters, the frames, the maps'\n"
           "layout, how much the surface moves and the SHA-256 of every file. Maps have\n"
           "one texel per grid cell: column i is cell i along X, row j cell j along Z.\n"
           "FFFF is the frame number, at least four digits. Every file is written whole\n"
           "or not at all, and every frame recorded as soon as its files are in, so a\n"
           "bake stopped at any moment resumes (--resume). The folder takes one writer\n"
           "at a time (DIR/.pelagon.lock), or the parts of one bake.\n"
           "\n" +
           bakeFramesUsage() + "\n" + bakeOutputUsage() +
           "\n"
           "parts (pelagon farm submit runs them on a Slurm cluster):\n"
           "  --part K/M             bake part K of M (1 <= K <= M <= frames): the frames\n"
           "                         split into M ranges as equal as possible, the first\n"
           "                         (count mod M) one frame longer; writes its frames'\n"
           "                         files and its record DIR/parts/part-K-of-M.json, no\n"
           "                         bake.json; png needs --png-scale\n"
           "  --gather               check every part's record and files, write the point\n"
           "                         caches and bake.json (the folder is then the one a\n"
           "                         bake on one machine writes) and remove DIR/parts\n"
           "  --resume               bake only the frames whose files are missing, damaged\n"
           "                         or not yet recorded (a whole bake, or with --part);\n"
           "                         the files that check out are not rewritten\n"
           "  --verify               with --gather: read every file and frame back and\n"
           "                         check its SHA-256 (without, a file whose size and\n"
           "                         modification time are those its part recorded is\n"
           "                         trusted); --verify DIR alone: check every file of\n"
           "                         a gathered folder against its bake.json\n"
           "  --point-stores         each part keeps its vertices in a store of its own\n"
           "                         for the gather to copy, instead of writing them\n"
           "                         into the point caches in place (the default where\n"
           "                         the folder's file system takes that, see README)\n"
           "  The options a part, a gather or a resume must share with the folder's\n"
           "  records are those bake.json records; never --jobs, --quiet, --out,\n"
           "  --verify or --point-stores.\n"
           "\n"
           "running:\n"
           "  --jobs N               worker processes (default: one per CPU this process\n"
           "                         may run on); the files are the same for every N\n"
           "  --quiet                no progress bar (shown only on a terminal), no part\n"
           "                         and summary lines (a bake ends with \"bake: N frames,\n"
           "                         F files, B bytes, S s, R frames/s\", on a terminal\n"
           "                         after the bar)\n"
           "  --unshared-locks       bake into a folder on a file system whose locks do\n"
           "                         not reach other machines (sshfs, NFS with nolock or\n"
           "                         local_lock, any not known to carry them), which is\n"
           "                         otherwise refused: only one bake may write it then\n"
           "  --dry-run              print the frames, files, memory and disk space the\n"
           "                         bake would take (beside the free space of the\n"
           "                         folder's file system), and write nothing\n"
           "  --no-space-check       start even when the disk estimate exceeds the free\n"
           "                         space (a bake refuses to start by default)\n"
           "\n" + oceanOptionsUsage() +
           "\n"
           "A warning says so when the surface does not move (a loop shorter than the\n"
           "period of the fastest wave stands still), and offers a loop time and a time\n"
           "scale it measured to move it, with how far they move it.\n"
           "\n"
           "exit status: 0 baked, 1 the ocean could not be made, a file not written,\n"
           "parts missing, the folder in use or on a file system whose locks do not\n"
           "reach other machines, 2 bad options (or options that differ from the\n"
           "folder's records), or a loop that cannot close on a frame, 128 + n after\n"
           "signal n (SIGINT, SIGTERM, SIGHUP)\n";
}

// The order matters: parse first, then the folder check that needs no frames, then
// finishBakeOptions, and only then the combinations of --part, --gather, --resume and --dry-run.
// Each refusal returns before runBakeJob, so a bad command line starts no bake.
int runBake(Invocation& call) {
    BakeArguments arguments;
    // An alias into arguments, not a copy: what the options store through job is what
    // finishBakeOptions completes and runBakeJob receives.
    BakeJob& job = arguments.job;
    OptionParser options;
    addBakeOptions(options, arguments);
    options.integer("--jobs", job.run.workers, 1, 4096);
    options.flag("--dry-run", job.run.dryRun);
    bool noSpaceCheck = false;
    options.flag("--no-space-check", noSpaceCheck);
    std::string partText;
    options.text("--part", partText);
    options.flag("--gather", job.run.gather);
    options.flag("--resume", job.run.resume);
    options.flag("--verify", job.run.verify);
    std::string verifyDir;
    // Optional to the parser, because only --verify without --gather takes a folder here; the
    // checks after parsing decide whether it was wanted.
    options.positional("DIR", verifyDir, false);
    // A value from parse is an exit code and ends the command at once; without one, parsing
    // succeeded and the command goes on.
    if (std::optional<int> done = call.parse(options)) return *done;
    // Two mistakes share this test. "--gather --verify DIR" is told that the folder belongs to
    // --out, and a bare "DIR" without --verify is an unexpected argument. "--verify DIR" passes.
    if (!verifyDir.empty() && (!job.run.verify || job.run.gather))
        return call.usageError(job.run.verify ? "--gather --verify: the folder is --out DIR"
                                              : "unexpected argument " + quote(verifyDir) + " (a folder goes after --verify)");
    // Checking a finished folder is a command of its own and returns from this block. It has to
    // come before finishBakeOptions, which would insist on --frames or --loop. With --gather,
    // --verify is only a setting of the job and control goes on below.
    if (job.run.verify && !job.run.gather) {
        // When several of the three are given, the message names the first in the order --part,
        // --resume, --dry-run.
        if (!partText.empty() || job.run.resume || job.run.dryRun)
            return call.usageError(std::string("--verify: not with ") +
                                   (!partText.empty() ? "--part" : job.run.resume ? "--resume" : "--dry-run") +
                                   " (--verify DIR checks a gathered folder, --gather --verify the parts)");
        if (verifyDir.empty()) return call.usageError("--verify: which folder? pelagon bake --verify DIR");
        std::string report;
        const BakeEnd end = verifyFolder(verifyDir, job.run.workers, report);
        if (!end.done()) return call.fail(end.error);
        // The report goes to the error stream and --quiet drops it, while a failed check is still
        // reported through fail above.
        if (!arguments.quiet) std::fprintf(call.err, "%s\n", report.c_str());
        return kExitSuccess;
    }
    if (std::optional<std::string> error = finishBakeOptions(options, arguments)) return call.usageError(*error);
    job.run.spaceCheck = !noSpaceCheck;
    // job.run.part stays empty for a whole bake, and the checks below read it as "this is a part".
    // The text is parsed into a local first, so the job gets a part only when the text was valid.
    if (!partText.empty()) {
        PartOf part;
        if (std::optional<std::string> error = parsePart(partText, part)) return call.usageError("--part: " + *error);
        job.run.part = part;
    }
    // A gather works on what the parts left behind, so it can neither be a part nor resume one.
    // --verify is allowed here.
    if (job.run.gather && (job.run.part || job.run.resume))
        return call.usageError(std::string("--gather: not with ") + (job.run.part ? "--part" : "--resume"));
    // "--verify --dry-run" was already refused above, and "--gather --verify --dry-run" is refused
    // here, naming --gather.
    if (job.run.dryRun && (job.run.part || job.run.gather || job.run.resume))
        return call.usageError(std::string("--dry-run: not with ") +
                               (job.run.part ? "--part" : job.run.gather ? "--gather" : "--resume") +
                               " (the dry run plans the whole bake)");
    // Parts are baked apart from each other, and their PNG codes must all mean the same
    // displacement. One part sees only its own frames and cannot know the largest component of the
    // others, so the scale has to be given. This runs after finishBakeOptions because that is what
    // fills in formats and pngScale.
    if (job.run.part && job.output.formats.png && !job.output.pngScale)
        return call.usageError("--part: a part with png needs --png-scale (the default scale needs the whole bake)");

    // The job gets the invocation's streams and message prefix, so its own output goes where this
    // command's does.
    return bakeExit(call, job, runBakeJob(job, {call.out, call.err, call.prefix()}));
}

// Takes the job besides the end because a refusal of the frames is worded after the option that
// chose them.
int bakeExit(Invocation& call, const BakeJob& job, const BakeEnd& end) {
    switch (end.outcome) {
        case BakeOutcome::Done: return kExitSuccess;
        // The same outcome reads "--loop: ..." for a loop and "--frames: ..." for a range, so the
        // user sees which option to change.
        case BakeOutcome::FramesRefused:
            return call.usageError((job.frames.loop ? "--loop: " : "--frames: ") + end.error);
        case BakeOutcome::Refused: return call.usageError(end.error);
        // fail is called only for its message; its exit code is replaced by 128 plus the signal,
        // so SIGINT (2) gives 130 and SIGTERM (15) gives 143.
        case BakeOutcome::Stopped: call.fail(end.error); return 128 + end.signal;
        // Leaves the switch for the return below it, so a value outside the listed outcomes would
        // count as a failure too.
        case BakeOutcome::Failed: break;
    }
    return call.fail(end.error);
}

}  // namespace pelagon::tool
