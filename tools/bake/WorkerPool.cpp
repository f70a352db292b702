#include "tools/bake/WorkerPool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if !defined(_WIN32)
#  include <poll.h>
#  include <signal.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include "tools/bake/FrameBaker.h"

namespace pelagon::bake {
namespace {

bool bakeInProcess(const BakeJob& job, BakePass pass, const ResultHandler& onResult, std::string& error) {
    FrameBaker baker(job);
    if (!baker.open(error)) return false;
    for (std::size_t i = 0; i < job.selection.frames.size(); ++i) {
        FrameResult result;
        if (!baker.run(pass, i, result, error)) return false;
        onResult(result);
    }
    return true;
}

}  // namespace

#if defined(_WIN32)

bool workerProcessesAvailable() { return false; }

bool runPass(const BakeJob& job, BakePass pass, int, const ResultHandler& onResult, std::string& error) {
    return bakeInProcess(job, pass, onResult, error);
}

#else

namespace {

// Messages on a worker's pipe: a 4-byte length, then the payload, whose first
// byte says what it is.
constexpr char kResult = 'R';
constexpr char kError = 'E';

template <typename T>
void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool take(const std::string& in, std::size_t& at, T& value) {
    if (in.size() - at < sizeof value) return false;
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

std::string encodeResult(const FrameResult& r) {
    std::string payload(1, kResult);
    put(payload, r.index);
    put(payload, r.largestDisplacement);
    put(payload, static_cast<std::uint8_t>(r.hasResidual));
    put(payload, r.residual);
    put(payload, static_cast<std::uint32_t>(r.outputs.size()));
    for (const OutputRecord& o : r.outputs) {
        put(payload, static_cast<std::int32_t>(o.kind));
        put(payload, o.bytes);
        payload.append(reinterpret_cast<const char*>(o.digest.data()), o.digest.size());
    }
    return payload;
}

bool decodeResult(const std::string& payload, FrameResult& r) {
    std::size_t at = 1;
    std::uint8_t hasResidual = 0;
    std::uint32_t count = 0;
    if (!take(payload, at, r.index) || !take(payload, at, r.largestDisplacement) || !take(payload, at, hasResidual) ||
        !take(payload, at, r.residual) || !take(payload, at, count))
        return false;
    r.hasResidual = hasResidual != 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        OutputRecord o;
        std::int32_t kind = 0;
        if (!take(payload, at, kind) || !take(payload, at, o.bytes) || !take(payload, at, o.digest)) return false;
        if (kind < 0 || kind >= kFrameOutputKinds) return false;
        o.kind = static_cast<FrameOutput>(kind);
        r.outputs.push_back(o);
    }
    return at == payload.size();
}

bool sendMessage(int fd, const std::string& payload) {
    std::string message;
    put(message, static_cast<std::uint32_t>(payload.size()));
    message += payload;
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

int workerMain(const BakeJob& job, BakePass pass, int worker, int workers, int fd) {
    std::string error;
    FrameBaker baker(job);
    if (!baker.open(error)) return sendMessage(fd, std::string(1, kError) + error), 1;
    for (std::size_t i = std::size_t(worker); i < job.selection.frames.size(); i += std::size_t(workers)) {
        FrameResult result;
        if (!baker.run(pass, i, result, error)) return sendMessage(fd, std::string(1, kError) + error), 1;
        if (!sendMessage(fd, encodeResult(result))) return 1;
    }
    return 0;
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

bool workerProcessesAvailable() { return true; }

bool runPass(const BakeJob& job, BakePass pass, int workers, const ResultHandler& onResult, std::string& error) {
    const std::size_t frames = job.selection.frames.size();
    if (workers > static_cast<int>(frames)) workers = static_cast<int>(frames);
    if (workers <= 1) return bakeInProcess(job, pass, onResult, error);

    std::fflush(nullptr);  // nothing buffered may be written twice
    std::vector<Worker> pool(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        int ends[2];
        if (::pipe(ends) != 0) {
            error = std::string("cannot start worker processes: ") + std::strerror(errno);
            workers = w;
            break;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            for (int v = 0; v < w; ++v) ::close(pool[std::size_t(v)].fd);
            ::signal(SIGPIPE, SIG_IGN);
            // _exit: the parent's buffers, files and objects are the parent's.
            ::_exit(workerMain(job, pass, w, workers, ends[1]));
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
    pool.resize(std::size_t(workers));

    std::size_t done = 0;
    auto stopAll = [&pool] {
        // Closing the pipes makes every worker stop at its next report.
        for (Worker& w : pool) {
            if (w.fd >= 0) ::close(w.fd);
            w.fd = -1;
        }
    };
    if (!error.empty()) stopAll();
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
            if (error.empty()) error = std::string("cannot follow the worker processes: ") + std::strerror(errno);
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
            while (w.pending.size() >= 4) {
                std::uint32_t length = 0;
                std::memcpy(&length, w.pending.data(), 4);
                if (w.pending.size() - 4 < length) break;
                std::string payload = w.pending.substr(4, length);
                w.pending.erase(0, 4 + std::size_t(length));
                FrameResult result;
                if (!payload.empty() && payload[0] == kError) {
                    w.reportedError = true;
                    if (error.empty()) error = payload.substr(1);
                    stopAll();
                } else if (!payload.empty() && payload[0] == kResult && decodeResult(payload, result)) {
                    if (error.empty()) {
                        ++done;
                        onResult(result);
                    }
                } else if (error.empty()) {
                    error = "a worker process sent a damaged report";
                    stopAll();
                }
                if (w.fd < 0) break;
            }
        }
    }
    for (Worker& w : pool) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!clean && !w.reportedError && error.empty()) error = "a worker process " + describeStatus(status);
    }
    if (error.empty() && done != frames) error = "the worker processes baked " + std::to_string(done) + " of " +
                                                 std::to_string(frames) + " frames";
    return error.empty();
}

#endif

}  // namespace pelagon::bake
