// Allocation-failure injection for tests.
//
// Every allocation of the SDK's mesh and of the synthesis engine's surface arrays
// asks AllocationShouldFail first. A test installs a hook to refuse, for instance,
// the k-th allocation of a rebuild. Builds without PELAGON_FAULT_INJECTION compile
// the question to a constant "no".
#pragma once

#include <cstddef>

#include "sdk/SdkApi.h"

// Return true to make the allocation of `bytes` fail.
typedef bool (*AllocationFailureHook)(std::size_t bytes);

#if defined(PELAGON_FAULT_INJECTION)
// Installs the hook (null removes it) and returns the previous one.
SDKAPI AllocationFailureHook SetAllocationFailureHook(AllocationFailureHook hook);
SDKAPI bool AllocationShouldFail(std::size_t bytes);
#else
inline AllocationFailureHook SetAllocationFailureHook(AllocationFailureHook) { return nullptr; }
inline bool AllocationShouldFail(std::size_t) { return false; }
#endif
