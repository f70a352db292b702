// OpenEXR's thread pool in the processes of a bake. A bake runs W worker
// processes (or one, this process); when the CPUs this process may run on (its
// CPU affinity, which a scheduler or taskset may narrow) outnumber them, each
// compresses the blocks of its EXR files on ceil(CPUs / W) threads of the
// library's pool instead of in its own thread alone. Each worker starts its
// pool itself, after the fork, and stops it before it is done, so the process
// that forks never holds one.
#pragma once

#include "tools/bake/BakePlan.h"

namespace pelagon::bake {

// Threads for each of `workers` processes sharing `cpus`: 0 (no pool) unless
// the CPUs outnumber the workers.
int exrThreadsFor(int cpus, int workers);

// The CPUs this process may run on.
int usableCpus();

// Starts the pool for one of `workers` processes baking the plan, when it
// writes EXR files and the CPUs allow, and stops it at the end of the scope.
class ExrThreadScope {
public:
    ExrThreadScope(const BakePlan& plan, int workers);
    ~ExrThreadScope();
    ExrThreadScope(const ExrThreadScope&) = delete;
    ExrThreadScope& operator=(const ExrThreadScope&) = delete;

private:
    bool started = false;
};

}  // namespace pelagon::bake
