// The C runtime's 15-bit pseudo-random generator, the same sequence on every
// platform: x <- x*214013 + 2531011 (mod 2^32), each value (x >> 16) & 0x7FFF,
// 0 ... 32767. srand(seed) sets x = seed; before any srand, x is 1.
//
// Windows builds forward to the runtime's own ::srand/::rand, which is this
// generator. Elsewhere the platform's rand has another sequence and range, so one
// process-wide generator of this module takes its place. Like the runtime's, it
// is not locked: callers that need a repeatable sequence keep other users off it
// between their srand and their last rand.
#pragma once

#if defined(_WIN32)
#include <cstdlib>
#endif

namespace pelagon {

#if defined(_WIN32)
inline void srand(unsigned int seed) { ::srand(seed); }
inline int rand() { return ::rand(); }
#else
void srand(unsigned int seed);
int rand();
#endif

}  // namespace pelagon
