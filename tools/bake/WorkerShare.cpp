/*
 * Runs frames through one FrameBaker that is opened once and reused for the whole loop. bakeShare
 * turns outcomes into messages for the bake and a process exit code, while bakeInProcess hands
 * results straight to the handler and returns a bool.
 */
#include "tools/bake/WorkerShare.h"

#include <new>

#include "tools/bake/ExrThreads.h"
#include "tools/bake/FrameBaker.h"
#include "tools/bake/KeptHeap.h"
#include "tools/cli/MemoryCheck.h"

namespace pelagon::bake {

int bakeShare(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int worker, int workers,
              const ReportSender& send, const StopAsked& stopAsked) {
    keepFreedMemory();
    ExrThreadScope threads(plan, workers);
    std::string error;
    try {
        FrameBaker baker(plan);
        // The comma drops send's answer: the exit code is 1 whether or not the error got through.
        if (!baker.open(error)) return send(errorMessage(error)), 1;
        // Worker 1 of 3 with 8 tasks makes 1, 4 and 7; the shares are disjoint and together cover
        // the list.
        for (std::size_t i = std::size_t(worker); i < tasks.size(); i += std::size_t(workers)) {
            if (stopAsked()) return 0;
            FrameResult result;
            if (!baker.run(pass, tasks[i], result, error)) return send(errorMessage(error)), 1;
            if (!send(resultMessage(result))) return 1;
        }
    } catch (const std::bad_alloc&) {
        // What the allocator refuses is reported like any failure, in the words
        // every command uses.
        return send(errorMessage(cli::gridDoesNotFit(plan.gridCells))), 1;
    }
    return 0;
}

bool bakeInProcess(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks,
                   const ResultHandler& onResult, std::string& error) {
    keepFreedMemory();
    ExrThreadScope threads(plan, 1);
    FrameBaker baker(plan);
    if (!baker.open(error)) return false;
    for (const FrameTask& task : tasks) {
        FrameResult result;
        // The handler sees only frames that were made, since || skips it after a failed run.
        if (!baker.run(pass, task, result, error) || !onResult(result, error)) return false;
    }
    return true;
}

}  // namespace pelagon::bake
