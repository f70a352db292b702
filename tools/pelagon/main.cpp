// pelagon: the ocean outside the host, one subcommand per job.
#include <cstdio>
#include <iterator>

#include "tools/cli/Subcommand.h"
#include "tools/pelagon/MeshCommand.h"

#ifndef PELAGON_VERSION
#  error "PELAGON_VERSION must be defined by the build"
#endif

namespace {

using pelagon::cli::Subcommand;

const Subcommand commands[] = {
    {"mesh", pelagon::tool::meshSummary, pelagon::tool::meshUsage, pelagon::tool::runMesh},
};

const pelagon::cli::Program program = {"pelagon", PELAGON_VERSION,
                                       "procedural animated ocean surface"};

}  // namespace

int main(int argc, char** argv) {
    return pelagon::cli::dispatch(program, commands, std::size(commands), argc, argv, stdout, stderr);
}
