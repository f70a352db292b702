/*
 * Starts a child process with posix_spawnp, its output and error streams each tied to a pipe, and
 * gathers both into strings until the child closes them. The caller blocks throughout, with no
 * time limit. A failure before the child exists comes back with started false and a reason in
 * error; after that point only the exit status tells success from failure. Windows builds start
 * nothing and always return the first kind of result.
 */
#include "tools/pelagon/ExternalCommand.h"

#include <cerrno>
#include <cstring>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <poll.h>
#  include <signal.h>
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>
extern char** environ;
#endif

namespace pelagon::tool {

#if defined(_WIN32)

CommandResult runExternal(const std::vector<std::string>& argv) {
    CommandResult r;
    r.error = "cannot run " + (argv.empty() ? std::string("a program") : argv[0]) + " from this build";
    return r;
}

#else

CommandResult runExternal(const std::vector<std::string>& argv) {
    CommandResult r;
    int out[2], err[2];
    if (::pipe(out) != 0) {
        r.error = std::strerror(errno);
        return r;
    }
    if (::pipe(err) != 0) {
        r.error = std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program ignores SIGPIPE and SIGXFSZ (main.cpp); the one it runs gets
    // them back as a program started from a shell has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message below is built from spawned and
    // not from errno.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    // The parent's write ends are closed next, whether or not the spawn worked: while one stayed
    // open here, the reads below would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        r.error = std::strerror(spawned);
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    r.started = true;
    // Both pipes are watched together. Reading one to its end first could hang, with the child
    // blocked on the other pipe once that is full.
    pollfd watched[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // A closed stream has fd -1, which poll skips. Any event leads to a read, so a hang-up
            // is noticed as a read of 0 bytes.
            if (watched[k].fd < 0 || watched[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(watched[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(watched[k].fd);
                watched[k].fd = -1;
                --open;
                continue;
            }
            into[k]->append(buffer, std::size_t(n));
        }
    }
    for (const pollfd& p : watched) {
        if (p.fd >= 0) ::close(p.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

#endif

}  // namespace pelagon::tool
