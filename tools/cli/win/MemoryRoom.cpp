/*
 * Finds the smallest bound on memory that Windows reports. The room for this process starts from
 * the room for processes together and is lowered once more by its free address space; a failed
 * query leaves the room as it was.
 */
#include "tools/cli/MemoryRoom.h"

#include <windows.h>

namespace pelagon::cli {

namespace {

// Takes the limit when it is less than the room so far.
void lower(MemoryRoom& room, std::uint64_t bytes, const std::string& limit) {
    if (bytes < room.bytes) {
        room.bytes = bytes;
        room.limit = limit;
    }
}

}  // namespace

MemoryRoom roomForProcesses() {
    MemoryRoom room;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) lower(room, status.ullTotalPageFile, "physical memory and the page file");
    return room;
}

MemoryRoom roomForThisProcess() {
    MemoryRoom room = roomForProcesses();
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) lower(room, status.ullAvailVirtual, "the address space left");
    return room;
}

}  // namespace pelagon::cli
