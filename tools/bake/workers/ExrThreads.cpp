#include "tools/bake/workers/ExrThreads.h"

#include <condition_variable>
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

int usableCpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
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
