/*
 * Fills both rooms from GlobalMemoryStatusEx; when the call fails nothing is lowered and the room
 * stays UINT64_MAX.
 */
#include "tools/ocean/MemoryRoom.h"

#include <windows.h>

namespace pelagon::cli {

MemoryRoom roomForProcesses() {
    MemoryRoom room;
    MEMORYSTATUSEX status{};
    // The call fails unless dwLength holds the structure's size.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) room.lower(status.ullTotalPageFile, "physical memory and the page file");
    return room;
}

MemoryRoom roomForThisProcess() {
    MemoryRoom room = roomForProcesses();
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) room.lower(status.ullAvailVirtual, "the address space left");
    return room;
}

}  // namespace pelagon::cli
