/*
 * Hands out a pass's frame tasks and bakes them, in a worker process or in the bake's own. A
 * worker alternates between a taker, which claims runs of indices from the shared counter, and its
 * one FrameBaker, sending each result before it takes another index. The in-process path walks the
 * list in order and calls the handler directly.
 */
#include "tools/bake/workers/WorkerShare.h"

#include <algorithm>
#include <memory>
#include <new>

#include "tools/bake/workers/ExrThreads.h"
#include "tools/bake/workers/FrameBaker.h"
#include "tools/bake/workers/KeptHeap.h"
#include "tools/ocean/MemoryCheck.h"

namespace pelagon::bake {

TaskTaker sharedTaker(SharedTaskCounter& counter, std::size_t tasks, int workers) {
    struct Run {
        std::size_t next = 0;
        std::size_t end = 0;
    };
    // Held by pointer so that copies of the returned function continue one run; separate copies of
    // it would bake tasks twice.
    auto run = std::make_shared<Run>();
    const std::size_t share = 4 * std::size_t(std::max(workers, 1));
    return [&counter, run, tasks, share] {
        if (run->next < run->end) return run->next++;
        std::size_t begin = counter.load(std::memory_order_relaxed);
        std::size_t size = 0;
        do {
            if (begin >= tasks) return tasks;
            // 100 tasks and 2 workers give a share of 8: the first run is 12 tasks (0 to 11), the
            // next 88 / 8 = 11. A failed exchange reloads begin, so the size is worked out again.
            size = std::max<std::size_t>(1, (tasks - begin) / share);
        } while (!counter.compare_exchange_weak(begin, begin + size, std::memory_order_relaxed));
        run->next = begin + 1;
        run->end = begin + size;
        return begin;
    };
}

int bakeShare(const BakePlan& plan, BakePass pass, const std::vector<FrameTask>& tasks, int workers,
              const TaskTaker& take, const ReportSender& send, const StopAsked& stopAsked) {
    keepFreedMemory();
    ExrThreadScope threads(plan, workers);
    std::string error;
    try {
        FrameBaker baker(plan);
        if (!baker.open(error)) return send(errorMessage(error)), 1;
        for (std::size_t i = take(); i < tasks.size(); i = take()) {
            // The index just taken is dropped and no other worker gets it: stop is set only once
            // the pass has failed.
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
        // Short-circuits, so the handler never sees a frame that failed.
        if (!baker.run(pass, task, result, error) || !onResult(result, error)) return false;
    }
    return true;
}

}  // namespace pelagon::bake
