/*
 * Checks that gaussianPair follows the polar method draw by draw: two uniforms per attempt, both
 * thrown away when the point lies outside the unit circle. The tests share the generator behind
 * srand and rand, so each one seeds it before drawing.
 */
#include "wave/GaussianPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "wave/CrtRandom.h"

namespace pelagon {
namespace {

// Computes in float and only then widens; the exact comparisons below depend on this rounding. A
// draw of 0 gives -1.
double uniformOf(int r) { return static_cast<double>(static_cast<float>(r) * 3.0518509e-5f * 2.0f - 1.0f); }

TEST(GaussianPair, SequenceRepeatsAfterReseeding) {
    srand(220282);
    std::vector<float> first(2000);
    for (std::size_t k = 0; k < first.size(); k += 2) gaussianPair(first[k], first[k + 1]);
    srand(220282);
    for (std::size_t k = 0; k < first.size(); k += 2) {
        float a, b;
        gaussianPair(a, b);
        ASSERT_EQ(a, first[k]);
        ASSERT_EQ(b, first[k + 1]);
    }
}

// Finds a seed whose first attempt is rejected and whose second is accepted.
unsigned int seedWithOneRejection() {
    // About one seed in six qualifies, since an attempt is accepted with probability pi/4, so the
    // search ends quickly.
    for (unsigned int seed = 1;; ++seed) {
        srand(seed);
        const double u1 = uniformOf(rand()), u2 = uniformOf(rand());
        const double u3 = uniformOf(rand()), u4 = uniformOf(rand());
        if (u2 * u2 + u1 * u1 >= 1.0 && u4 * u4 + u3 * u3 < 1.0) return seed;
    }
}

TEST(GaussianPair, RejectedAttemptDiscardsBothDraws) {
    const unsigned int seed = seedWithOneRejection();
    srand(seed);
    std::vector<int> draws(5);
    for (int& d : draws) d = rand();

    srand(seed);
    float first, second;
    gaussianPair(first, second);
    // The next value of the generator is the fifth: exactly two attempts consumed.
    EXPECT_EQ(rand(), draws[4]);

    // The outputs come from draws 3 and 4 only: f*u3 and f*u4.
    const double u3 = uniformOf(draws[2]), u4 = uniformOf(draws[3]);
    const double w = u4 * u4 + u3 * u3;
    // An accepted w lies below 1, so its logarithm is negative and the root is real: w = 0.5 gives
    // f of about 1.665.
    const double f = std::sqrt(-2.0 * std::log(w) / w);
    EXPECT_EQ(first, static_cast<float>(f * u3));
    EXPECT_EQ(second, static_cast<float>(f * u4));
}

TEST(GaussianPair, MomentsAreStandardNormal) {
    srand(7);
    const int pairs = 200000;
    double sum = 0.0, sumSq = 0.0, cross = 0.0;
    for (int k = 0; k < pairs; ++k) {
        float a, b;
        gaussianPair(a, b);
        sum += a + b;
        sumSq += static_cast<double>(a) * a + static_cast<double>(b) * b;
        cross += static_cast<double>(a) * b;
    }
    // With 400000 samples the standard error of the mean is about 0.0016, well inside the
    // tolerance.
    EXPECT_NEAR(sum / (2.0 * pairs), 0.0, 0.01);
    EXPECT_NEAR(sumSq / (2.0 * pairs), 1.0, 0.01);
    EXPECT_NEAR(cross / pairs, 0.0, 0.01);
}

}  // namespace
}  // namespace pelagon
