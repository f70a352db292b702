/*
 * Checks the in-place single-precision transforms of FFT2D against a direct double-precision sum
 * and against inputs whose spectrum is known in closed form. Random data goes through dft for the
 * expected values and through fft1D for the actual ones, and maxError divided by rmsOf turns the
 * gap into a relative error. Every transform overwrites its input, so a test that needs the
 * original values copies them or computes its reference first. Exact comparison is kept for cases
 * where no rounding can occur or where two runs do the same arithmetic.
 */
#include "wave/FFT2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace pelagon {
namespace {

using Reference = std::vector<std::complex<double>>;

// Plain O(n^2) DFT in double: direction 1 forward and scaled by 1/n, any other
// value inverse and unscaled.
Reference dft(const std::vector<Complex>& in, int direction) {
    const std::size_t n = in.size();
    const double sign = direction == 1 ? -1.0 : 1.0;
    const double pi = std::acos(-1.0);
    Reference out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t m = 0; m < n; ++m) {
            // The roots of unity repeat after n steps, so reducing m * k first keeps the angle
            // below one turn and its rounding error small. For n = 8, m = 3, k = 5 the product 15
            // becomes 7, seven eighths of a turn.
            const double angle = sign * 2.0 * pi * static_cast<double>((m * k) % n) / static_cast<double>(n);
            sum += std::complex<double>(in[m].re, in[m].im) * std::polar(1.0, angle);
        }
        out[k] = direction == 1 ? sum / static_cast<double>(n) : sum;
    }
    return out;
}

// A fixed seed makes a failure repeatable. The braced initializer draws re before im, since list
// elements are evaluated left to right.
std::vector<Complex> randomData(std::size_t n, unsigned int seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<Complex> data(n);
    for (Complex& c : data) c = Complex{dist(rng), dist(rng)};
    return data;
}

// Largest distance in the complex plane between matching elements; want must hold at least as many
// elements as got.
double maxError(const std::vector<Complex>& got, const Reference& want) {
    double worst = 0.0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        worst = std::max(worst, std::abs(std::complex<double>(got[k].re, got[k].im) - want[k]));
    }
    return worst;
}

struct DftCase {
    int log2n;
    int direction;
};

void PrintTo(const DftCase& c, std::ostream* os) { *os << "n=" << (1 << c.log2n) << " direction=" << c.direction; }

// Test names may hold only letters, digits and underscores, and must be unique within the suite,
// so a minus sign is written as m: DftCase{3, -7} becomes n8_dirm7.
std::string dftCaseName(const ::testing::TestParamInfo<DftCase>& param) {
    const int d = param.param.direction;
    return "n" + std::to_string(1 << param.param.log2n) + "_dir" + (d < 0 ? "m" + std::to_string(-d) : std::to_string(d));
}

// Serves as the divisor that makes an error relative, so the scaled forward and the unscaled
// inverse transform can share one bound. The values must be non-empty and not all zero.
double rmsOf(const Reference& values) {
    double sum = 0.0;
    for (const auto& v : values) sum += std::norm(v);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

class FFT1DAgainstDft : public ::testing::TestWithParam<DftCase> {};

TEST_P(FFT1DAgainstDft, MatchesWithinRounding) {
    const DftCase c = GetParam();
    const std::size_t n = std::size_t{1} << c.log2n;
    // The seed depends on the size alone, so the two cases with n = 1024 transform the same input
    // and differ only in direction.
    std::vector<Complex> data = randomData(n, 1000u + static_cast<unsigned int>(c.log2n));
    // Has to come before fft1D, which replaces data with its spectrum.
    const Reference want = dft(data, c.direction);
    FFT2D::fft1D(c.direction, c.log2n, data.data(), sizeof(Complex));

    // The half-angle recurrence loses accuracy on the small angles of the late
    // passes (1 - cos is taken in single precision), so the error grows with n:
    // about 6e-4 of the rms at n = 1024. A wrong sign, scale or order is O(1).
    EXPECT_LT(maxError(data, want) / rmsOf(want), 2e-6 * static_cast<double>(n));
}

// Covers each power of two from 2 to 1024. Directions 0, 2 and -7 pin down that 1 alone selects
// the scaled forward transform and other values the inverse.
INSTANTIATE_TEST_SUITE_P(Sizes, FFT1DAgainstDft,
                         ::testing::Values(DftCase{1, 1}, DftCase{2, 1}, DftCase{3, 1}, DftCase{4, -1},
                                           DftCase{5, 1}, DftCase{6, 0}, DftCase{7, 1}, DftCase{8, 2},
                                           DftCase{9, 1}, DftCase{10, -1}, DftCase{10, 1}, DftCase{3, -7}),
                         dftCaseName);

TEST(FFT1D, SinglePointIsUntouchedOrScaledByOne) {
    for (int direction : {1, -1}) {
        Complex x{3.5f, -0.25f};
        FFT2D::fft1D(direction, 0, &x, sizeof(Complex));
        EXPECT_EQ(x.re, 3.5f);
        EXPECT_EQ(x.im, -0.25f);
    }
}

TEST(FFT1D, TwoPointsAreSumAndDifference) {
    const Complex a{0.1f, 3.0f}, b{0.7f, -1.3f};
    for (int direction : {1, -1}) {
        Complex x[2] = {a, b};
        FFT2D::fft1D(direction, 1, x, sizeof(Complex));
        // Multiplying by 0.5 or 1 is exact for these values, so the only rounding is in the sum or
        // difference and equality can be demanded.
        const float scale = direction == 1 ? 0.5f : 1.0f;
        EXPECT_EQ(x[0].re, (a.re + b.re) * scale);
        EXPECT_EQ(x[0].im, (a.im + b.im) * scale);
        EXPECT_EQ(x[1].re, (a.re - b.re) * scale);
        EXPECT_EQ(x[1].im, (a.im - b.im) * scale);
    }
}

// Reversing three bits turns 1 (001) into 4 (100) and 3 (011) into 6 (110), while 0, 2, 5 and 7
// read the same both ways. The negated imaginary parts show that both halves of an element move
// together.
TEST(FFT1D, BitReversalOfEightSwapsOneFourAndThreeSix) {
    Complex x[8];
    for (int m = 0; m < 8; ++m) x[m] = Complex{static_cast<float>(m), static_cast<float>(-m)};
    FFT2D::bitReverse(3, x, sizeof(Complex));
    const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(x[m].re, static_cast<float>(expected[m])) << m;
        EXPECT_EQ(x[m].im, static_cast<float>(-expected[m])) << m;
    }
}

// With a single nonzero input each output is x[0] / n, and 1/64 is a power of two, so float holds
// it without rounding.
TEST(FFT1D, ImpulseGivesOneOverNEverywhereExactly) {
    std::vector<Complex> x(64, Complex{0.0f, 0.0f});
    x[0] = Complex{1.0f, 0.0f};
    FFT2D::fft1D(1, 6, x.data(), sizeof(Complex));
    for (const Complex& c : x) {
        EXPECT_EQ(c.re, 1.0f / 64.0f);
        EXPECT_EQ(c.im, 0.0f);
    }
}

// The forward pass divides by 512 and the inverse does not scale, so the pair cancels without a
// further factor.
TEST(FFT1D, ForwardThenInverseRestoresInput) {
    const std::vector<Complex> original = randomData(512, 99);
    std::vector<Complex> x = original;
    FFT2D::fft1D(1, 9, x.data(), sizeof(Complex));
    FFT2D::fft1D(-1, 9, x.data(), sizeof(Complex));
    for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_NEAR(x[k].re, original[k].re, 2e-5);
        EXPECT_NEAR(x[k].im, original[k].im, 2e-5);
    }
}

TEST(FFT1D, StrideTouchesOnlyItsOwnElements) {
    // Every third element forms the run; the others must stay as they were.
    std::vector<Complex> x = randomData(3 * 16, 5);
    const std::vector<Complex> original = x;
    std::vector<Complex> run(16);
    for (int m = 0; m < 16; ++m) run[m] = x[3 * m];
    FFT2D::fft1D(1, 4, run.data(), sizeof(Complex));
    // The stride is given in bytes, not elements. The result must equal the packed run exactly:
    // x[6] is compared with run[2], while x[7] must keep its original value.
    FFT2D::fft1D(1, 4, x.data(), 3 * static_cast<int>(sizeof(Complex)));
    for (int k = 0; k < 48; ++k) {
        const Complex want = k % 3 == 0 ? run[k / 3] : original[k];
        EXPECT_EQ(x[k].re, want.re) << k;
        EXPECT_EQ(x[k].im, want.im) << k;
    }
}

// Integer equality catches a logarithm that falls just below a whole number and is truncated, for
// instance 12 instead of 13 for 8192.
TEST(FFT2D, SetupTakesExactLogarithms) {
    for (int log2n = 0; log2n <= 14; ++log2n) {
        const FFT2D fft(1 << log2n, 1 << log2n);
        EXPECT_EQ(fft.nx, 1 << log2n);
        EXPECT_EQ(fft.ny, 1 << log2n);
        EXPECT_EQ(fft.log2Nx, log2n);
        EXPECT_EQ(fft.log2Ny, log2n);
    }
}

TEST(FFT2D, MatchesTwoDimensionalDft) {
    for (int n : {2, 4, 8, 16}) {
        std::vector<Complex> grid = randomData(static_cast<std::size_t>(n * n), static_cast<unsigned int>(n));
        const std::vector<Complex> in = grid;
        FFT2D fft(n, n);
        fft.fft2D(grid.data(), 1);
        const double pi = std::acos(-1.0);
        for (int b = 0; b < n; ++b) {
            for (int a = 0; a < n; ++a) {
                std::complex<double> sum = 0.0;
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        // Both sides have length n, so the two phases can be added before the
                        // reduction. For n = 4, a = 3, i = 3, b = 2, j = 1 the sum 11 becomes 3,
                        // three quarters of a turn.
                        const double angle = -2.0 * pi * static_cast<double>((a * i + b * j) % n) / n;
                        sum += std::complex<double>(in[i + j * n].re, in[i + j * n].im) * std::polar(1.0, angle);
                    }
                }
                // Each dimension contributes a factor 1/n, so for n = 16 the sum is divided by
                // 256.
                sum /= static_cast<double>(n) * n;
                const Complex got = grid[a + b * n];
                EXPECT_NEAR(got.re, sum.real(), 1e-6) << n << " " << a << "," << b;
                EXPECT_NEAR(got.im, sum.imag(), 1e-6) << n << " " << a << "," << b;
            }
        }
    }
}

TEST(FFT2D, ImpulseGivesOneOverNSquaredEverywhere) {
    const int n = 32;
    std::vector<Complex> grid(n * n, Complex{0.0f, 0.0f});
    grid[0] = Complex{1.0f, 0.0f};
    FFT2D fft(n, n);
    fft.fft2D(grid.data(), 1);
    for (const Complex& c : grid) {
        // 1/1024 is a power of two as well, so the scaling in both dimensions must leave no error.
        ASSERT_EQ(c.re, 1.0f / (n * n));
        ASSERT_EQ(c.im, 0.0f);
    }
}

// The 256 equal values add up and are divided by 256, which returns the constant at index 0. At
// every other frequency the roots of unity cancel, up to rounding.
TEST(FFT2D, ConstantGoesToTheZeroFrequency) {
    const int n = 16;
    std::vector<Complex> grid(n * n, Complex{0.75f, -0.5f});
    FFT2D fft(n, n);
    fft.fft2D(grid.data(), 1);
    EXPECT_NEAR(grid[0].re, 0.75f, 1e-6);
    EXPECT_NEAR(grid[0].im, -0.5f, 1e-6);
    for (int k = 1; k < n * n; ++k) {
        ASSERT_NEAR(grid[k].re, 0.0f, 1e-6) << k;
        ASSERT_NEAR(grid[k].im, 0.0f, 1e-6) << k;
    }
}

}  // namespace
}  // namespace pelagon
