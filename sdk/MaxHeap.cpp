/*
 * Wraps malloc and free in a count of live blocks. The operators defined here all go through
 * MAX_malloc and MAX_free, so a block obtained one way and released another would upset the count.
 * The throwing forms of new turn a null block into std::bad_alloc, while the nothrow forms pass
 * the null on to the caller.
 */
#include "sdk/MaxHeap.h"

#include <atomic>
#include <cstdlib>

#include "sdk/FaultInjection.h"

namespace {
std::atomic<long long> liveBlocks{0};
}

void* MAX_malloc(std::size_t size) {
    if (AllocationShouldFail(size)) return nullptr;
    // malloc(0) may return null, which would look like a failure, so an empty request takes one
    // byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) ++liveBlocks;
    return p;
}

void MAX_free(void* p) {
    // Null was never counted, so it must leave before the decrement.
    if (!p) return;
    --liveBlocks;
    std::free(p);
}

long long MaxHeapLiveBlocks() { return liveBlocks.load(); }

void* MaxHeapOperators::operator new(std::size_t size) {
    void* p = MAX_malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* MaxHeapOperators::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return MAX_malloc(size);
}
void* MaxHeapOperators::operator new[](std::size_t size) {
    void* p = MAX_malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* MaxHeapOperators::operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return MAX_malloc(size);
}
void MaxHeapOperators::operator delete(void* p) noexcept { MAX_free(p); }
void MaxHeapOperators::operator delete(void* p, const std::nothrow_t&) noexcept { MAX_free(p); }
void MaxHeapOperators::operator delete[](void* p) noexcept { MAX_free(p); }
void MaxHeapOperators::operator delete[](void* p, const std::nothrow_t&) noexcept { MAX_free(p); }
