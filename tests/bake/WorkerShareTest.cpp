// How the workers of a pass divide its tasks: every task taken exactly once,
// whatever the count of tasks and workers, and all workers done close together
// however unevenly they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tools/bake/workers/WorkerShare.h"

using namespace pelagon::bake;

namespace {

struct Division {
    std::vector<int> takenBy;       // per task: the worker that took it, -1 for none
    std::vector<long> finished;     // per worker: when its last task was done
    std::size_t runs = 0;           // tasks that do not follow the worker's previous one
    bool doubled = false;
};

// Worker w spends cost[w] ticks on each task and takes the next when it is
// done, until its taker says none is left.
Division divide(std::size_t tasks, const std::vector<TaskTaker>& takers, const std::vector<long>& cost) {
    Division d;
    d.takenBy.assign(tasks, -1);
    d.finished.assign(takers.size(), 0);
    std::vector<long> busyUntil(takers.size(), 0);
    std::vector<bool> done(takers.size(), false);
    std::vector<std::size_t> previous(takers.size(), tasks);
    for (long tick = 0; std::find(done.begin(), done.end(), false) != done.end(); ++tick) {
        for (std::size_t w = 0; w < takers.size(); ++w) {
            if (done[w] || busyUntil[w] > tick) continue;
            const std::size_t index = takers[w]();
            if (index >= tasks) {
                done[w] = true;
                d.finished[w] = tick;
                continue;
            }
            if (d.takenBy[index] != -1) d.doubled = true;
            d.takenBy[index] = static_cast<int>(w);
            if (previous[w] + 1 != index) ++d.runs;
            previous[w] = index;
            busyUntil[w] = tick + cost[w];
        }
    }
    return d;
}

}  // namespace

TEST(WorkerShareTest, EveryTaskTakenOnceAndAllDoneTogether) {
    struct Case {
        std::size_t tasks;
        std::vector<long> cost;  // ticks per task of each worker
    };
    const std::vector<Case> cases = {
        {0, {1}},
        {5, {1}},
        {1, std::vector<long>(8, 1)},
        {7, std::vector<long>(8, 1)},
        {600, std::vector<long>(8, 1)},
        {600, {5, 1, 1, 1, 1, 1, 1, 1}},  // one worker five times slower
        {600, {2, 2, 1, 1, 3, 1, 1, 1}},
        {16, {1, 4}},
        {100000, std::vector<long>(15, 3)},
    };
    for (const Case& c : cases) {
        const int workers = static_cast<int>(c.cost.size());
        const std::string what = std::to_string(c.tasks) + " tasks, " + std::to_string(workers) + " workers";
        SharedTaskCounter counter{0};
        std::vector<TaskTaker> shared;
        for (int w = 0; w < workers; ++w) shared.push_back(sharedTaker(counter, c.tasks, workers));
        const Division d = divide(c.tasks, shared, c.cost);
        EXPECT_FALSE(d.doubled) << what;
        for (std::size_t i = 0; i < c.tasks; ++i) ASSERT_NE(d.takenBy[i], -1) << what << ": task " << i;
        // Done within two of the slowest worker's tasks of each other.
        const long slowest = *std::max_element(c.cost.begin(), c.cost.end());
        const auto [first, last] = std::minmax_element(d.finished.begin(), d.finished.end());
        if (c.tasks >= std::size_t(workers)) {
            EXPECT_LE(*last - *first, 2 * slowest) << what;
        }
        // Runs of consecutive tasks: far fewer than one per task once there are
        // many tasks for each worker.
        if (c.tasks >= 600) {
            EXPECT_LT(d.runs, c.tasks / 3) << what;
        }
    }
}
