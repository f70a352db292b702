/*
 * Shares the usable CPUs out among the workers and holds OpenEXR's thread pool for the life of a
 * scope object.
 */
#include "tools/bake/ExrThreads.h"

#include <thread>

#if defined(__linux__)
#  include <sched.h>
#endif

#include "tools/formats/ExrWriter.h"

namespace pelagon::bake {

int exrThreadsFor(int cpus, int workers) {
    if (workers < 1) return 0;
    // 16 CPUs for 6 workers give 2 threads each; 15 for 8 give 1, which counts as none.
    const int each = cpus / workers;
    return each >= 2 ? each : 0;
}

int usableCpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    // The standard lets this return 0 when the count is unknown.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

ExrThreadScope::ExrThreadScope(const BakePlan& plan, int workers) {
    if (!plan.formats.exr) return;
    const int threads = exrThreadsFor(usableCpus(), workers);
    if (threads == 0) return;
    formats::setExrThreads(threads);
    started = true;
}

ExrThreadScope::~ExrThreadScope() {
    if (started) formats::setExrThreads(0);
}

}  // namespace pelagon::bake
