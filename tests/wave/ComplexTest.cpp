#include "wave/Complex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelagon {
namespace {

TEST(Complex, ProductIsTheTextbookFormula) {
    const Complex p = Complex{1.5f, -2.0f} * Complex{0.25f, 4.0f};
    EXPECT_EQ(p.re, 1.5f * 0.25f - (-2.0f) * 4.0f);
    EXPECT_EQ(p.im, 1.5f * 4.0f + (-2.0f) * 0.25f);
}

// A purely imaginary factor must not be special-cased: the zero terms take part
// and decide signed zeros and NaNs.
TEST(Complex, ZeroTermsAreNotDropped) {
    const Complex i{0.0f, 1.0f};
    const Complex a = i * Complex{-0.0f, 1.0f};
    EXPECT_EQ(a.re, -1.0f);
    EXPECT_FALSE(std::signbit(a.im));  // 0*1 + 1*(-0) = +0, not -0

    const float inf = std::numeric_limits<float>::infinity();
    const Complex b = i * Complex{inf, 0.0f};
    EXPECT_TRUE(std::isnan(b.re));  // 0*inf - 1*0
    EXPECT_EQ(b.im, inf);
}

TEST(Complex, SumConjugateAndRealProduct) {
    const Complex s = Complex{1.0f, 2.0f} + Complex{-3.0f, 0.5f};
    EXPECT_EQ(s.re, -2.0f);
    EXPECT_EQ(s.im, 2.5f);
    const Complex c = conj(Complex{1.0f, 0.0f});
    EXPECT_EQ(c.re, 1.0f);
    EXPECT_TRUE(std::signbit(c.im));
    const Complex r = Complex{3.0f, -0.0f} * -1.0f;
    EXPECT_EQ(r.re, -3.0f);
    EXPECT_FALSE(std::signbit(r.im));
}

}  // namespace
}  // namespace pelagon
