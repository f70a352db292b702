#include "tools/bake/workers/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#  include <sys/prctl.h>
#endif

#include "tools/bake/job/StopSignals.h"
#include "tools/bake/workers/WorkerMessages.h"
#include "tools/bake/workers/WorkerShare.h"

namespace pelagon::bake {
namespace {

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

// What the bake and its workers share in memory: its word to stop after the
// frame in hand, and the next task no worker has taken.
struct SharedState {
    std::atomic<int> stop{0};
    SharedTaskCounter next{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag lives in memory shared between processes");

struct Worker {
    pid_t pid = -1;
    int fd = -1;  // read end of its pipe; -1 once closed
    std::string pending;
    bool reportedError = false;
    bool waited = false;
    int status = 0;
};

void waitFor(Worker& w) {
    if (w.waited || w.pid < 0) return;
    while (::waitpid(w.pid, &w.status, 0) < 0 && errno == EINTR) {
    }
    w.waited = true;
}

bool exitedCleanly(const Worker& w) { return WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0; }

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "stopped with exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

BakeEnd runPass(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int workers,
                const ResultHandler& onResult) {
    if (tasks.empty()) return {};
    workers = std::max(1, std::min(workers, static_cast<int>(tasks.size())));

    void* shared = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        return failed(std::string("cannot start worker processes: ") + std::strerror(errno));
    }
    SharedState& state = *new (shared) SharedState();
    std::atomic<int>& stop = state.stop;

    // The workers wait at this gate until every one of them is started: a
    // worker that went ahead would start the threads of its EXR pool while the
    // next ones are still being forked, and under a limit on the user's
    // processes (which counts threads) take the room a later worker needed.
    int gate[2];
    if (::pipe(gate) != 0) {
        const std::string why = std::strerror(errno);
        state.~SharedState();
        ::munmap(shared, sizeof(SharedState));
        return failed("cannot start worker processes: " + why);
    }

    std::fflush(nullptr);  // nothing buffered may be written twice
    [[maybe_unused]] const pid_t parent = ::getpid();
    PassReports reports(onResult);
    std::vector<Worker> pool(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        int ends[2];
        if (::pipe(ends) != 0) {
            reports.fail(std::string("cannot start worker processes: ") + std::strerror(errno));
            workers = w;
            break;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            for (int v = 0; v < w; ++v) ::close(pool[std::size_t(v)].fd);
            ::signal(SIGPIPE, SIG_IGN);
            StopSignals::inWorker();
#if defined(__linux__)
            // A worker outliving its bake would write on with nobody to record it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
#endif
            ::close(gate[1]);
            char none;
            while (::read(gate[0], &none, 1) < 0 && errno == EINTR) {
            }
            ::close(gate[0]);
            const int fd = ends[1];
            // _exit: the parent's buffers, files and objects are the parent's.
            ::_exit(bakeShare(plan, pass, tasks, workers, sharedTaker(state.next, tasks.size(), workers),
                              [fd](const std::string& payload) { return sendMessage(fd, payload); },
                              [&stop] { return stop.load() != 0; }));
        }
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            reports.fail(std::string("cannot start worker processes: ") + std::strerror(errno));
            workers = w;
            break;
        }
        pool[std::size_t(w)].pid = pid;
        pool[std::size_t(w)].fd = ends[0];
    }
    pool.resize(std::size_t(workers));

    // A failure: every worker stops after the frame it is making, and those
    // frames still reach the handler.
    if (reports.failed()) stop.store(1);
    ::close(gate[1]);  // every worker is started (or told to stop): the gate opens
    ::close(gate[0]);
    bool stopped = false;
    while (!stopped) {
        std::vector<pollfd> watched;
        std::vector<std::size_t> owner;
        for (std::size_t w = 0; w < pool.size(); ++w) {
            if (pool[w].fd < 0) continue;
            watched.push_back({pool[w].fd, POLLIN, 0});
            owner.push_back(w);
        }
        if (watched.empty()) break;
        const int wake = StopSignals::wakeDescriptor();
        if (wake >= 0) watched.push_back({wake, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            reports.fail(std::string("cannot follow the worker processes: ") + std::strerror(errno));
            stop.store(1);
            break;
        }
        if (StopSignals::received() != 0) {
            stopped = true;
            break;
        }
        for (std::size_t k = 0; k < owner.size(); ++k) {
            if (watched[k].revents == 0) continue;
            Worker& w = pool[owner[k]];
            char buffer[65536];
            ssize_t got = ::read(w.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(w.fd);
                w.fd = -1;
                // A worker that dies stops the others too.
                waitFor(w);
                if (!exitedCleanly(w) && !w.reportedError) {
                    reports.workerEnded(describeStatus(w.status));
                    stop.store(1);
                }
                continue;
            }
            w.pending.append(buffer, std::size_t(got));
            std::string payload;
            while (takeMessage(w.pending, payload)) {
                if (!reports.take(payload, w.reportedError)) stop.store(1);
            }
        }
    }
    if (stopped) {
        // A signal: the workers end now; what they leave half written the caller removes.
        for (Worker& w : pool) {
            if (!w.waited) ::kill(w.pid, SIGKILL);
        }
    }
    for (Worker& w : pool) {
        if (w.fd >= 0) ::close(w.fd);
        waitFor(w);
        if (!stopped && !exitedCleanly(w) && !w.reportedError) reports.workerEnded(describeStatus(w.status));
    }
    state.~SharedState();
    ::munmap(shared, sizeof(SharedState));
    if (stopped) return stoppedBySignal();
    std::string error;
    return reports.finish(tasks.size(), error) ? BakeEnd() : failed(error);
}

}  // namespace pelagon::bake
