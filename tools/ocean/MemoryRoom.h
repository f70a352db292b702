// What memory this program may have: the room of a group of processes (a bake
// and its workers) and of this one process, each the least of the limits that
// apply and the name of that limit, for MemoryCheck.h.
//   Linux:   physical memory plus swap (/proc/meminfo); the memory limit of the
//            process's control group and of every group above it (cgroup v2
//            memory.max, cgroup v1 memory.limit_in_bytes); for one process also
//            the address space RLIMIT_AS leaves beside what it already maps.
//   Windows: the commit limit (physical memory and the page file); for one
//            process also the address space left to it.
#pragma once

#include <cstdint>
#include <string>

namespace pelagon::cli {

struct MemoryRoom {
    std::uint64_t bytes = UINT64_MAX;  // UINT64_MAX: no limit could be read
    std::string limit;                 // which limit: "physical memory and swap", ...

    // Takes the limit when it is less than the room so far.
    void lower(std::uint64_t limitBytes, const std::string& which) {
        if (limitBytes < bytes) {
            bytes = limitBytes;
            limit = which;
        }
    }
};

MemoryRoom roomForProcesses();
MemoryRoom roomForThisProcess();

}  // namespace pelagon::cli
