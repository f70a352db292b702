// The messages between a bake and its worker processes, and the bake's account
// of the reports that come back.
//
// On a pipe each message is a 4-byte length in the machine's order (both ends
// are the same program on the same machine), then the payload, a MessagePack
// map:
//   {"result": {...}}      a worker's frame done
//   {"error": "..."}       a worker's failure, as a one-line error
//   {"assignment": {...}}  to a worker that is not a fork of the bake (Windows):
//                          the plan, the pass, the tasks, the worker's place
//                          among the workers, the point store it opens itself
//                          and the handle of the bake's process
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/bake/job/BakePlan.h"

namespace pelagon::bake {

// Takes a finished frame in the bake; false, with a one-line error, stops the pass.
using ResultHandler = std::function<bool(const FrameResult& result, std::string& error)>;

// The payload with its length in front, as it goes on the pipe.
std::string framed(const std::string& payload);
// Moves the first whole message's payload out of the bytes received so far;
// false while none is whole.
bool takeMessage(std::string& received, std::string& payload);

std::string resultMessage(const FrameResult& result);
std::string errorMessage(const std::string& error);

// What a worker is to bake: the tasks of the pass it takes from the counter the
// pass's workers share (WorkerShare.h).
struct WorkerAssignment {
    BakePlan plan;  // its point store is the bake's: the worker opens its own (storePath)
    BakePass pass = BakePass::Bake;
    std::vector<FrameTask> tasks;
    int workers = 1;
    std::string storePath;      // the plan's point store, or empty
    std::uint64_t bake = 0;     // the bake's process, as a handle valid in the worker
    std::uint64_t counter = 0;  // the memory that holds the shared task counter, likewise
};

std::string assignmentMessage(const WorkerAssignment& assignment);
// False when the payload is not an assignment.
bool readAssignment(const std::string& payload, WorkerAssignment& assignment);

// The bake's side of a pass: every report of every worker, in the order they
// arrive. Results go to the handler, also after the first error (the frames
// the other workers were making when it came are done: they are recorded),
// until the handler itself refuses one.
class PassReports {
public:
    explicit PassReports(const ResultHandler& onResult) : handler(onResult) {}

    // One report of a worker. False when the pass must stop: the worker's own
    // error (the worker then counts as reported), a damaged report, or the
    // handler's refusal.
    bool take(const std::string& payload, bool& workerReported);
    // Stops the pass with an error of the bake's own (the first one counts).
    void fail(const std::string& message);
    // A worker that ended without a clean exit and without a report of its own.
    void workerEnded(const std::string& how);
    // After every worker ended: the first error, or one for tasks missing.
    bool finish(std::size_t tasks, std::string& error);

    bool failed() const { return !firstError.empty(); }

private:
    const ResultHandler& handler;
    std::size_t done = 0;
    bool refused = false;
    std::string firstError;
};

}  // namespace pelagon::bake
