/*
 * Steps one shared 32-bit state, whose unsigned arithmetic wraps and so supplies the mod 2^32.
 */
#include "wave/CrtRandom.h"

#if !defined(_WIN32)

#include <cstdint>

namespace pelagon {
namespace {
std::uint32_t state = 1;
}

void srand(unsigned int seed) { state = seed; }

int rand() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

}  // namespace pelagon

#endif
