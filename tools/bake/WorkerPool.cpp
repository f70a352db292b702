/*
 * Spreads the frames of a pass over forked child processes and gathers their reports through one
 * pipe per child. The parent polls the pipes, cuts the bytes into whole messages and gives them to
 * PassReports, which passes results to the handler in the parent. Only when every pipe is closed
 * are the children waited for and their exit statuses judged. An error closes all the pipes, which
 * is how the children learn to stop.
 */
#include "tools/bake/WorkerPool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/bake/WorkerMessages.h"
#include "tools/bake/WorkerShare.h"

namespace pelagon::bake {
namespace {

// The loop is needed because write may take only part of a message. With SIGPIPE ignored in the
// worker, a closed read end makes write fail instead of killing the process.
bool sendMessage(int fd, const std::string& payload) {
    const std::string message = framed(payload);
    const char* data = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;  // the parent stopped listening
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

int workerMain(const BakePlan& plan, BakePass pass, int worker, int workers, int fd) {
    return bakeShare(plan, pass, worker, workers, [fd](const std::string& payload) { return sendMessage(fd, payload); });
}

struct Worker {
    pid_t pid = -1;
    int fd = -1;  // read end of its pipe; -1 once closed
    std::string pending;
    bool reportedError = false;
};

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "stopped with exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

bool runPass(const BakePlan& plan, BakePass pass, int workers, const ResultHandler& onResult, std::string& error) {
    const std::size_t frames = plan.selection.frames.size();
    // Never more processes than frames: 8 workers for 3 frames become 3, and an empty selection
    // gives 0, which is baked in this process.
    if (workers > static_cast<int>(frames)) workers = static_cast<int>(frames);
    if (workers <= 1) return bakeInProcess(plan, pass, onResult, error);

    std::fflush(nullptr);  // nothing buffered may be written twice
    std::vector<Worker> pool(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        int ends[2];
        if (::pipe(ends) != 0) {
            error = std::string("cannot start worker processes: ") + std::strerror(errno);
            workers = w;
            break;
        }
        // The parent drops its write end after the fork; otherwise the read would never see the
        // end of the stream and poll would wait forever.
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            // An inherited read end of an earlier pipe, kept open here, would let that worker go
            // on writing after the parent closed its own end.
            for (int v = 0; v < w; ++v) ::close(pool[std::size_t(v)].fd);
            ::signal(SIGPIPE, SIG_IGN);
            // _exit: the parent's buffers, files and objects are the parent's.
            ::_exit(workerMain(plan, pass, w, workers, ends[1]));
        }
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            error = std::string("cannot start worker processes: ") + std::strerror(errno);
            workers = w;
            break;
        }
        pool[std::size_t(w)].pid = pid;
        pool[std::size_t(w)].fd = ends[0];
    }
    // After a failed start at w only slots 0 to w - 1 hold a process. The others must go, as
    // waitpid takes their pid of -1 to mean any child.
    pool.resize(std::size_t(workers));

    PassReports reports(onResult);
    auto stopAll = [&pool] {
        // Closing the pipes makes every worker stop at its next report.
        for (Worker& w : pool) {
            if (w.fd >= 0) ::close(w.fd);
            w.fd = -1;
        }
    };
    if (!error.empty()) {
        reports.fail(error);
        stopAll();
    }
    while (true) {
        std::vector<pollfd> watched;
        std::vector<std::size_t> owner;
        for (std::size_t w = 0; w < pool.size(); ++w) {
            if (pool[w].fd < 0) continue;
            watched.push_back({pool[w].fd, POLLIN, 0});
            owner.push_back(w);
        }
        if (watched.empty()) break;
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            reports.fail(std::string("cannot follow the worker processes: ") + std::strerror(errno));
            stopAll();
            break;
        }
        for (std::size_t k = 0; k < watched.size(); ++k) {
            if (watched[k].revents == 0) continue;
            Worker& w = pool[owner[k]];
            if (w.fd < 0) continue;  // closed by stopAll in this round
            char buffer[65536];
            ssize_t got = ::read(w.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(w.fd);
                w.fd = -1;
                continue;
            }
            w.pending.append(buffer, std::size_t(got));
            std::string payload;
            // One read may end inside a message or hold several; the remainder waits in pending.
            // The test of fd drops what is still queued once stopAll has closed the pipe.
            while (w.fd >= 0 && takeMessage(w.pending, payload)) {
                if (!reports.take(payload, w.reportedError)) stopAll();
            }
        }
    }
    for (Worker& w : pool) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!clean && !w.reportedError) reports.workerEnded(describeStatus(status));
    }
    return reports.finish(frames, error);
}

}  // namespace pelagon::bake
