#include "tools/bake/WorkerPool.h"

#include <algorithm>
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

#include <nlohmann/json.hpp>

#include "tools/bake/FrameBaker.h"

namespace pelagon::bake {
namespace {

bool bakeInProcess(const BakePlan& plan, BakePass pass, const ResultHandler& onResult, std::string& error) {
    FrameBaker baker(plan);
    if (!baker.open(error)) return false;
    for (std::size_t i = 0; i < plan.selection.frames.size(); ++i) {
        FrameResult result;
        if (!baker.run(pass, i, result, error)) return false;
        onResult(result);
    }
    return true;
}

}  // namespace

#if defined(_WIN32)

bool workerProcessesAvailable() { return false; }

bool runPass(const BakePlan& plan, BakePass pass, int, const ResultHandler& onResult, std::string& error) {
    return bakeInProcess(plan, pass, onResult, error);
}

#else

namespace {

// Messages on a worker's pipe: a 4-byte length in the machine's order (both ends
// are the same program on the same machine), then the payload, a MessagePack
// map: {"result": {...}} for a frame done, {"error": "..."} for the worker's
// failure.
using json = nlohmann::json;

std::string resultMessage(const FrameResult& r) {
    json outputs = json::array();
    for (const OutputRecord& o : r.outputs) {
        outputs.push_back({{"kind", static_cast<int>(o.kind)},
                           {"bytes", o.bytes},
                           {"sha256", json::binary_t(std::vector<std::uint8_t>(o.digest.begin(), o.digest.end()))}});
    }
    json result = {{"index", r.index},
                   {"largestDisplacement", r.largestDisplacement},
                   {"hasResidual", r.hasResidual},
                   {"residual", r.residual},
                   {"outputs", outputs}};
    std::vector<std::uint8_t> bytes = json::to_msgpack(json{{"result", result}});
    return std::string(bytes.begin(), bytes.end());
}

std::string errorMessage(const std::string& error) {
    std::vector<std::uint8_t> bytes = json::to_msgpack(json{{"error", error}});
    return std::string(bytes.begin(), bytes.end());
}

// A frame's result from its message; false when the message is damaged.
bool resultOf(const json& message, FrameResult& r) {
    try {
        const json& result = message.at("result");
        r.index = result.at("index").get<std::int32_t>();
        r.largestDisplacement = result.at("largestDisplacement").get<float>();
        r.hasResidual = result.at("hasResidual").get<bool>();
        r.residual = result.at("residual").get<double>();
        for (const json& o : result.at("outputs")) {
            OutputRecord record;
            const int kind = o.at("kind").get<int>();
            if (kind < 0 || kind >= kFrameOutputKinds) return false;
            record.kind = static_cast<FrameOutput>(kind);
            record.bytes = o.at("bytes").get<std::uint64_t>();
            const json::binary_t& digest = o.at("sha256").get_binary();
            if (digest.size() != record.digest.size()) return false;
            std::copy(digest.begin(), digest.end(), record.digest.begin());
            r.outputs.push_back(record);
        }
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

bool sendMessage(int fd, const std::string& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string message(reinterpret_cast<const char*>(&length), sizeof length);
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

int workerMain(const BakePlan& plan, BakePass pass, int worker, int workers, int fd) {
    std::string error;
    FrameBaker baker(plan);
    if (!baker.open(error)) return sendMessage(fd, errorMessage(error)), 1;
    for (std::size_t i = std::size_t(worker); i < plan.selection.frames.size(); i += std::size_t(workers)) {
        FrameResult result;
        if (!baker.run(pass, i, result, error)) return sendMessage(fd, errorMessage(error)), 1;
        if (!sendMessage(fd, resultMessage(result))) return 1;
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

bool runPass(const BakePlan& plan, BakePass pass, int workers, const ResultHandler& onResult, std::string& error) {
    const std::size_t frames = plan.selection.frames.size();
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
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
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
                const json message = json::from_msgpack(w.pending.begin() + 4, w.pending.begin() + 4 + length,
                                                        true, false);
                w.pending.erase(0, 4 + std::size_t(length));
                FrameResult result;
                if (message.is_object() && message.contains("error") && message["error"].is_string()) {
                    w.reportedError = true;
                    if (error.empty()) error = message["error"].get<std::string>();
                    stopAll();
                } else if (message.is_object() && resultOf(message, result)) {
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
