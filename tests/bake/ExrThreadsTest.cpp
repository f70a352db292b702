#include <gtest/gtest.h>

#include <sched.h>

#include <filesystem>
#include <string>

#include "tests/bake/BakeRun.h"
#include "tools/bake/workers/ExrThreads.h"
#include "tools/formats/ExrWriter.h"

using namespace pelagon::testing;
using pelagon::bake::exrThreadsFor;

TEST(ExrThreads, ThreadsForTheCpusEachWorkerMayUse) {
    struct Case {
        int cpus, workers, threads;
    };
    const Case cases[] = {
        {1, 1, 0},   // one core: the worker compresses alone
        {8, 8, 0},   // a core for each worker
        {4, 8, 0},   // fewer cores than workers
        {15, 8, 0},  // fewer than two for each
        {2, 1, 2},   {15, 1, 15}, {15, 4, 3}, {16, 8, 2}, {17, 8, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(exrThreadsFor(c.cpus, c.workers), c.threads) << c.cpus << " / " << c.workers;
}

class ExrThreadsBake : public ScratchTest {};

// One job on one CPU compresses alone, on every CPU with the library's pool;
// the files are the same bytes, and the pool is gone when the bake is done.
TEST_F(ExrThreadsBake, ThePoolChangesNoByte) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "this process may run on one CPU only";
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    const std::vector<std::string> args = {"--grid-subs", "6", "--frames", "0-1", "--jobs", "1", "--quiet"};

    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    std::vector<std::string> alone = args;
    alone.insert(alone.end(), {"--out", folder("alone")});
    CommandRun a = runBake(alone);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_EQ(a.code, 0) << a.err;

    std::vector<std::string> pooled = args;
    pooled.insert(pooled.end(), {"--out", folder("pooled")});
    CommandRun b = runBake(pooled);
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(pelagon::formats::exrThreads(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder("alone"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(readFile(entry.path()), readFile(folder("pooled") + "/" + name)) << name;
    }
}
