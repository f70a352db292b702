/*
 * Routes the program's malloc, calloc, realloc and free through counters, while glibc's own
 * functions still do the work. The counters are shared by the whole process, so two meters must
 * not overlap: the second would zero the first's counts. Where the hooks are compiled out, both
 * readings are zero.
 */
#include "HeapMeter.h"

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PELAGON_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELAGON_SANITIZED 1
#endif

#if defined(__GLIBC__) && !defined(PELAGON_SANITIZED)
#define PELAGON_HEAP_METER 1
#include <malloc.h>

extern "C" {
// Calling malloc from within its own replacement would recurse without end, so the wrappers use
// these glibc entry points.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

// The program has one thread while a meter runs (the plug-in starts none).
bool running = false;
std::size_t allocationCount = 0;
// Signed, because freeing a block taken before the meter started can push it below zero.
long long held = 0;
long long peak = 0;

void took(void* block) {
    if (!running || !block) return;
    ++allocationCount;
    held += static_cast<long long>(malloc_usable_size(block));
    if (held > peak) peak = held;
}

void gave(void* block) {
    if (running && block) held -= static_cast<long long>(malloc_usable_size(block));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    took(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    took(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    // The old size is readable only before the block is reallocated. Growing 24 usable bytes to 40
    // adds 16 to held and counts as one more allocation.
    gave(block);
    void* moved = __libc_realloc(block, size);
    took(moved);
    return moved;
}

void free(void* block) {
    gave(block);
    __libc_free(block);
}

}  // extern "C"
#endif

namespace pelagon::testing {

#if defined(PELAGON_HEAP_METER)
bool HeapMeter::available() { return true; }
HeapMeter::HeapMeter() {
    allocationCount = 0;
    held = 0;
    peak = 0;
    running = true;
}
HeapMeter::~HeapMeter() { running = false; }
std::size_t HeapMeter::allocations() const { return allocationCount; }
// peak starts at zero and only rises, so the cast never meets a negative.
std::size_t HeapMeter::peakBytes() const { return static_cast<std::size_t>(peak); }
#else
bool HeapMeter::available() { return false; }
HeapMeter::HeapMeter() = default;
HeapMeter::~HeapMeter() = default;
std::size_t HeapMeter::allocations() const { return 0; }
std::size_t HeapMeter::peakBytes() const { return 0; }
#endif

}  // namespace pelagon::testing
