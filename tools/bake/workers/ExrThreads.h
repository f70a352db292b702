// OpenEXR's thread pool in the processes of a bake. A bake runs W worker
// processes (or one, this process); when the CPUs this process may run on (its
// CPU affinity, which a scheduler or taskset may narrow) outnumber them, each
// may compress the blocks of its EXR files on threads of the library's pool
// instead of in its own thread alone. Each worker starts its
// pool itself, after the fork, and stops it before it is done, so the process
// that forks never holds one.
//
// A worker gets floor(CPUs / W) threads, and none unless that is two or more:
// the pool hands each block of 16 lines to a thread and waits for them, which
// pays when whole CPUs stand idle but costs more than it gains when the workers
// nearly fill the machine (8 workers on 15 CPUs baked a fifth slower with two
// threads each than with none).
#pragma once

#include "tools/bake/job/BakePlan.h"

namespace pelagon::bake {

// Threads for each of `workers` processes sharing `cpus`: 0 (no pool) unless
// there are two or more CPUs for each.
int exrThreadsFor(int cpus, int workers);

// The CPUs this process is given: the scheduler's allocation where it names
// one (SLURM_CPUS_PER_TASK, else SLURM_CPUS_ON_NODE), at most the CPUs of its
// affinity mask; else that mask's CPUs.
int usableCpus();

// Whether `count` threads can run in this process at once (a limit on the
// user's processes, ulimit -u, counts each thread): started, held until all
// are, then ended.
bool threadsCanStart(int count);

// Starts the pool for one of `workers` processes baking the plan, when it
// writes EXR files and the CPUs allow, and stops it at the end of the scope.
// Where the threads cannot be started the process compresses alone: the same
// bytes, more slowly.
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
