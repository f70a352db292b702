// Every heap block the process takes while a meter is running: how many, and
// the peak of the bytes taken less the bytes given back. It replaces the C
// library's malloc family in the test program (glibc only, and not under a
// sanitizer, which brings its own); elsewhere available() is false.
#pragma once

#include <cstddef>

namespace pelagon::testing {

class HeapMeter {
public:
    static bool available();

    // Starts counting from zero; the meter runs until the object goes away.
    HeapMeter();
    ~HeapMeter();
    HeapMeter(const HeapMeter&) = delete;
    HeapMeter& operator=(const HeapMeter&) = delete;

    std::size_t allocations() const;
    // The most bytes held at once, counted from the start.
    std::size_t peakBytes() const;
};

}  // namespace pelagon::testing
