/*
 * Holds one hook that is asked about each allocation; while it is null, none is refused.
 */
#include "sdk/FaultInjection.h"

#if defined(PELAGON_FAULT_INJECTION)
namespace {
AllocationFailureHook currentHook = nullptr;
}

AllocationFailureHook SetAllocationFailureHook(AllocationFailureHook hook) {
    AllocationFailureHook previous = currentHook;
    currentHook = hook;
    // Handing back the old hook lets a caller restore it afterwards.
    return previous;
}

bool AllocationShouldFail(std::size_t bytes) {
    return currentHook != nullptr && currentHook(bytes);
}
#endif
