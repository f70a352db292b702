// Runs the pelagon program as a process in a folder of the test's, its standard
// error kept (PELAGON_TEST_PROGRAM names the program).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/bake/BakeRun.h"

namespace pelagon::testing {

struct ProcessRun {
    int code = -1;    // exit status, or -1 when a signal ended it
    int signal = 0;
    std::string err;  // standard error
};

// posix_spawn rather than fork: copying the page tables of a sanitizer build's
// shadow memory costs far more than the program's run. Standard error goes to
// DIR/stderr.
inline ProcessRun runProgram(const std::filesystem::path& scratch, const std::vector<std::string>& args) {
    const std::string errPath = (scratch / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
    std::vector<char*> argv{const_cast<char*>(PELAGON_TEST_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, PELAGON_TEST_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProcessRun run;
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return run;
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.err = readFile(errPath);
    return run;
}

}  // namespace pelagon::testing
