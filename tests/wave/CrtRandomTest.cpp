/*
 * Pins the numbers that rand returns after srand to a known sequence, to repeatability and to the
 * range 0 to 32767. The two calls share a hidden state, so each test seeds before it draws.
 */
#include "wave/CrtRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelagon {
namespace {

TEST(CrtRandom, SeedOneGivesTheRuntimeSequence) {
    srand(1);
    const std::vector<int> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(rand(), value);
}

TEST(CrtRandom, ReseedingRestartsTheSequence) {
    srand(220282);
    std::vector<int> first(100);
    for (int& v : first) v = rand();
    srand(220282);
    for (int v : first) EXPECT_EQ(rand(), v);
}

TEST(CrtRandom, ValuesStayWithinFifteenBits) {
    // Seeds at both ends of the unsigned range and one with the high bit set.
    for (unsigned int seed : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        srand(seed);
        int seenMax = 0;
        // 200000 draws over 32768 possible values are about six for each, enough to expect the
        // maximum to turn up.
        for (int k = 0; k < 200000; ++k) {
            const int v = rand();
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 32767);
            if (v > seenMax) seenMax = v;
        }
        EXPECT_EQ(seenMax, 32767) << "seed " << seed;
    }
}

}  // namespace
}  // namespace pelagon
