// The messages between a bake and its worker processes, and the bake's account
// of the reports that come back.
//
// On a pipe each message is a 4-byte length in the machine's order (both ends
// are the same program on the same machine), then the payload, a MessagePack
// map:
//   {"result": {...}}      a worker's frame done
//   {"error": "..."}       a worker's failure, as a one-line error
//   {"assignment": {...}}  to a worker that is not a fork of the bake (Windows):
//                          the plan, the pass, the worker's place among the
//                          workers, the handles of the point caches shared
//                          with it and of the bake's process
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/bake/BakePlan.h"

namespace pelagon::bake {

using ResultHandler = std::function<void(const FrameResult&)>;

// The payload with its length in front, as it goes on the pipe.
std::string framed(const std::string& payload);
// Moves the first whole message's payload out of the bytes received so far;
// false while none is whole.
bool takeMessage(std::string& received, std::string& payload);

std::string resultMessage(const FrameResult& result);
std::string errorMessage(const std::string& error);

// A point cache's temporary as the bake shares it with a worker.
struct SharedCache {
    std::uint64_t handle = 0;  // valid in the worker
    std::string path;          // the cache's own path, for the worker's errors
};

// What a worker is to bake: frames worker, worker + workers, ... of the plan.
struct WorkerAssignment {
    BakePlan plan;  // its caches' files are the bake's: the worker attaches its own
    BakePass pass = BakePass::Bake;
    int worker = 0;
    int workers = 1;
    std::vector<SharedCache> caches;  // one per plan.caches
    std::uint64_t bake = 0;           // the bake's process, as a handle valid in the worker
};

std::string assignmentMessage(const WorkerAssignment& assignment);
// False when the payload is not an assignment.
bool readAssignment(const std::string& payload, WorkerAssignment& assignment);

// The bake's side of a pass: every report of every worker, in the order they
// arrive. Results go to the handler until the first error; after it, none.
class PassReports {
public:
    explicit PassReports(const ResultHandler& onResult) : handler(onResult) {}

    // One report of a worker. False when the pass must stop: the worker's own
    // error (the worker then counts as reported) or a damaged report.
    bool take(const std::string& payload, bool& workerReported);
    // Stops the pass with an error of the bake's own (the first one counts).
    void fail(const std::string& message);
    // A worker that ended without a clean exit and without a report of its own.
    void workerEnded(const std::string& how);
    // After every worker ended: the first error, or one for frames missing.
    bool finish(std::size_t frames, std::string& error);

    bool failed() const { return !firstError.empty(); }

private:
    const ResultHandler& handler;
    std::size_t done = 0;
    std::string firstError;
};

}  // namespace pelagon::bake
