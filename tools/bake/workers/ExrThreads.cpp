#include "tools/bake/workers/ExrThreads.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#  include <sched.h>
#endif

#include "tools/formats/ExrWriter.h"

namespace pelagon::bake {

int exrThreadsFor(int cpus, int workers) {
    if (workers < 1) return 0;
    const int each = cpus / workers;
    return each >= 2 ? each : 0;
}

namespace {

// A count of CPUs a scheduler gives in the environment: a whole number from 1
// up, else nothing.
int cpusFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 1 << 20) return 0;
    return int(value);
}

int affinityCpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

}  // namespace

int usableCpus() {
    const int mask = affinityCpus();
    // A Slurm task that is not bound to its CPUs sees the whole node in its
    // mask: what the scheduler allocated counts first, the task's CPUs, else
    // the job's on this node.
    for (const char* name : {"SLURM_CPUS_PER_TASK", "SLURM_CPUS_ON_NODE"}) {
        if (const int given = cpusFromEnvironment(name)) return std::min(given, mask);
    }
    return mask;
}

bool threadsCanStart(int count) {
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::vector<std::thread> held;
    bool all = true;
    try {
        for (int i = 0; i < count; ++i) {
            held.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return go; });
            });
        }
    } catch (const std::system_error&) {
        all = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    released.notify_all();
    for (std::thread& t : held) t.join();
    return all;
}

ExrThreadScope::ExrThreadScope(const BakePlan& plan, int workers) {
    if (!plan.formats.exr) return;
    const int threads = exrThreadsFor(usableCpus(), workers);
    if (threads == 0) return;
    // The library cannot be trusted to come out whole of a thread it could not
    // start halfway through making its pool (the threads already started wait
    // on a pool it gives up), so the threads are tried first. Should they be
    // refused still, between the try and the pool, the pool is given up.
    if (!threadsCanStart(threads)) return;
    try {
        formats::setExrThreads(threads);
        started = true;
    } catch (const std::exception&) {
        try {
            formats::setExrThreads(0);
        } catch (const std::exception&) {
        }
    }
}

ExrThreadScope::~ExrThreadScope() {
    if (started) formats::setExrThreads(0);
}

}  // namespace pelagon::bake
