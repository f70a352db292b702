// Runs another program (found on PATH) and collects what it prints, for the
// commands that hand work to a scheduler's tools (sbatch).
#pragma once

#include <string>
#include <vector>

namespace pelagon::tool {

struct CommandResult {
    bool started = false;  // false: it could not be run at all (error says why)
    int status = -1;       // its exit code; -1 when a signal ended it
    std::string out, err;
    std::string error;
};

// Runs argv[0] with argv, standard input from /dev/null, and waits for it.
CommandResult runExternal(const std::vector<std::string>& argv);

}  // namespace pelagon::tool
