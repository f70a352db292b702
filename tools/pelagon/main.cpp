// pelagon: the ocean outside the host, one subcommand per job.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if !defined(_WIN32)
#  include <signal.h>
#endif

#include "tools/cli/Subcommand.h"
#include "tools/pelagon/InfoCommand.h"
#include "tools/pelagon/MeshCommand.h"
#if defined(PELAGON_WITH_BAKE)
#  include "tools/pelagon/BakeCommand.h"
#  include "tools/pelagon/FarmCommand.h"
#  include "tools/pelagon/PreviewCommand.h"
#endif
#include "tools/pelagon/SceneCommands.h"
#if defined(_WIN32)
#  include <windows.h>

#  include <string>
#  include <vector>

#  include "io/TemporaryFile.h"
#  include "io/win/WideText.h"
#  include "tools/pelagon/RolloutCommand.h"
#endif
#if defined(_WIN32) && defined(PELAGON_WITH_BAKE)
#  include "tools/bake/workers/WorkerPool.h"
#endif

#ifndef PELAGON_VERSION
#  error "PELAGON_VERSION must be defined by the build"
#endif

namespace {

using pelagon::cli::Subcommand;

const Subcommand commands[] = {
    {"mesh", pelagon::tool::meshSummary, pelagon::tool::meshUsage, pelagon::tool::runMesh},
#if defined(PELAGON_WITH_BAKE)
    {"bake", pelagon::tool::bakeSummary, pelagon::tool::bakeUsage, pelagon::tool::runBake},
    {"farm", pelagon::tool::farmSummary, pelagon::tool::farmUsage, pelagon::tool::runFarm},
    {"farm submit", pelagon::tool::farmSubmitSummary, pelagon::tool::farmSubmitUsage, pelagon::tool::runFarmSubmit},
    {"farm status", pelagon::tool::farmStatusSummary, pelagon::tool::farmStatusUsage, pelagon::tool::runFarmStatus},
    {"farm part", pelagon::tool::farmPartSummary, pelagon::tool::farmPartUsage, pelagon::tool::runFarmPart},
    {"farm gather", pelagon::tool::farmGatherSummary, pelagon::tool::farmGatherUsage, pelagon::tool::runFarmGather},
    {"preview", pelagon::tool::previewSummary, pelagon::tool::previewUsage, pelagon::tool::runPreview},
#endif
    {"scene new", pelagon::tool::sceneNewSummary, pelagon::tool::sceneNewUsage, pelagon::tool::runSceneNew},
    {"scene show", pelagon::tool::sceneShowSummary, pelagon::tool::sceneShowUsage, pelagon::tool::runSceneShow},
    {"info", pelagon::tool::infoSummary, pelagon::tool::infoUsage, pelagon::tool::runInfo},
#if defined(_WIN32)
    {"rollout", pelagon::tool::rolloutSummary, pelagon::tool::rolloutUsage, pelagon::tool::runRollout},
#endif
};

const pelagon::cli::Program program = {"pelagon", PELAGON_VERSION,
                                       "procedural animated ocean surface"};

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
    // Before anything is written, and so for the worker processes a bake forks
    // too: a file the size limit (ulimit -f) stops fails its write with EFBIG,
    // reported and cleaned up as any failed write, instead of killing the
    // process by SIGXFSZ; a pipe whose reader has gone fails with EPIPE instead
    // of SIGPIPE. A line on standard error that cannot be written is lost and
    // changes nothing; what a command prints on standard output must arrive
    // for it to succeed (dispatch checks it, io::AtomicFile its "-").
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(_WIN32)
    // Ctrl+C ends the program as it would, but between the steps of its files.
    pelagon::io::EndCleanlyOnConsoleEvents();
    // The arguments as typed, from the UTF-16 command line: the ANSI argv would
    // hold names outside the code page as "?" and turn full-width characters
    // into others (U+FF3C into a backslash). Everything inside is UTF-8, and so
    // is what the program prints.
    std::vector<std::string> arguments;
    std::size_t bad = 0;
    if (!pelagon::io::CommandLineArguments(arguments, bad)) {
        std::fprintf(stderr, "pelagon: argument %zu is not valid text (a lone UTF-16 surrogate)\n", bad);
        return pelagon::cli::kExitUsage;
    }
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (!arguments.empty()) {
        argc = static_cast<int>(arguments.size());
        argv = pointers.data();
    }
    // The console shows the UTF-8 as text while the program runs, and is given
    // back its own code page when it ends.
    static const UINT consolePage = GetConsoleOutputCP();
    if (consolePage != 0 && consolePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(consolePage); });
#endif
#if defined(_WIN32) && defined(PELAGON_WITH_BAKE)
    // Started again by pelagon bake as one of its worker processes.
    if (argc == 2 && std::strcmp(argv[1], pelagon::bake::kWorkerFlag) == 0) return pelagon::bake::runWorkerProcess();
#endif
    return pelagon::cli::dispatch(program, commands, std::size(commands), argc, argv, stdout, stderr);
}
