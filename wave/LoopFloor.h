// The floor that snaps wave frequencies to multiples of the loop frequency.
//
// By default it is taken in single precision. Defining
// PELAGON_LOOP_FLOOR_DOUBLE selects the double-precision floor of the widened
// quotient, rounded back to single, which an older host build uses.
#pragma once

#include <cmath>

// The release-6 build takes the double-precision floor.
#if !defined(PELAGON_LOOP_FLOOR_DOUBLE) && defined(PELAGON_HOST_RELEASE) && PELAGON_HOST_RELEASE == 6
#  define PELAGON_LOOP_FLOOR_DOUBLE 1
#endif

namespace pelagon {

inline float loopFloor(float quotient) {
#if defined(PELAGON_LOOP_FLOOR_DOUBLE)
    return static_cast<float>(std::floor(static_cast<double>(quotient)));
#else
    return std::floor(quotient);
#endif
}

}  // namespace pelagon
