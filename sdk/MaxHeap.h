// The host heap operators. Classes that derive from MaxHeapOperators are allocated
// and released through the host's heap rather than the runtime's default operators.
#pragma once

#include <cstddef>
#include <new>

#include "sdk/SdkApi.h"

// Host heap entry points. They return null when the heap has no memory (or when an
// injected allocation failure refuses the request).
SDKAPI void* MAX_malloc(std::size_t size);
SDKAPI void MAX_free(void* p);
// Live allocations made through the host heap operators, for leak checks.
SDKAPI long long MaxHeapLiveBlocks();

class SDKAPI MaxHeapOperators {
public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new[](std::size_t size);
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* placement) noexcept { return placement; }
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static void operator delete[](void* p) noexcept;
    static void operator delete[](void* p, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}
};
