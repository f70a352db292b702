/*
 * Builds the table of butterfly roots by a float recurrence, each pair derived from the previous
 * pass's c1 alone.
 */
#include "wave/lanes/PassRoots.h"

#include <cmath>

namespace pelagon::lanes {

PassRoots passRoots(int log2n, int direction) {
    PassRoots roots;
    roots.passes = log2n;
    float c1 = -1.0f;
    float c2 = 0.0f;
    for (int pass = 0; pass < log2n && pass < PassRoots::kMaxPasses; ++pass) {
        roots.c1[pass] = c1;
        roots.c2[pass] = c2;
        // Must precede the c1 update, as both formulas need the old c1: -1 gives (0, 1), or (0,
        // -1) when direction is 1.
        c2 = std::sqrt((1.0f - c1) * 0.5f);
        if (direction == 1) c2 = -c2;
        c1 = std::sqrt((1.0f + c1) * 0.5f);
    }
    return roots;
}

}  // namespace pelagon::lanes
