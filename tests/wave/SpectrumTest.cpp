/*
 * Checks the wave spectrum a surface builds: amplitudes, wave numbers and frequencies. Expected
 * values come from a double-precision reference or from redrawing the random numbers with the same
 * seed, and are compared with the arrays exposed by the surface's view. Cells are stored as i + j
 * * n, with zero wave number at i = j = n/2. Most tests set block parameters, call build and then
 * read the view, whereas the formula test writes the stored settings directly through a probe. The
 * loop tests compare snapped frequencies with a copy taken from a build without a loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "wave/CrtRandom.h"
#include "wave/FastSqrt.h"
#include "wave/GaussianPair.h"
#include "SurfaceFixture.h"
#include "wave/SurfaceProbe.h"

namespace pelagon::testing {
namespace {

using Spectrum = SurfaceTest;

// P(k) straight from its definition, in double.
double phillipsReference(double kx, double kz, double windSpeed, double smallWaveLength, double a) {
    const double k2 = kx * kx + kz * kz;
    // The zero wave vector would divide by zero below; its energy is defined as zero.
    if (k2 <= 0.0) return 0.0;
    // Wind speed enters only as a square, which is why its sign cannot matter.
    const double l = windSpeed * windSpeed / 9.81;
    return std::exp(-1.0 / (l * l * k2)) / (k2 * k2) * std::exp(-smallWaveLength * smallWaveLength * k2) *
           (kx * kx / k2) * a;
}

TEST_F(Spectrum, PhillipsFollowsItsDefinition) {
    struct Case {
        float windSpeed, smallWaveLength, a, kx, kz;
    };
    const Case cases[] = {
        {1000.0f, 0.01f, 0.0008f, -0.5f, 0.25f},
        {1000.0f, 0.01f, 0.0008f, 0.003f, -0.7f},
        {30.0f, 0.0f, 0.0008f, 0.2f, 0.1f},  // no damping of short waves
        {30.0f, 2.0f, 1.5f, -1.0f, -1.0f},
        {5.0f, 0.5f, 0.0008f, 0.9f, 0.0f},
    };
    SurfaceProbe probe(surface);
    for (const Case& c : cases) {
        // The settings are written straight into the surface, so the formula is evaluated without
        // a block or a build.
        probe.storedSettings().windSpeed = c.windSpeed;
        probe.storedSettings().smallWaveLength = c.smallWaveLength;
        probe.storedSettings().philipsA = c.a;
        const double want = phillipsReference(c.kx, c.kz, c.windSpeed, c.smallWaveLength, c.a);
        const float got = probe.phillips(c.kx, c.kz);
        // The tolerance is relative, because the values range over many orders of magnitude
        // between cases.
        EXPECT_NEAR(got, want, 2e-6 * want) << c.windSpeed << " " << c.kx << " " << c.kz;
        // Waves along -X are as strong as along +X, and the wind's sign is irrelevant.
        EXPECT_EQ(probe.phillips(-c.kx, c.kz), got);
        EXPECT_EQ(probe.phillips(c.kx, -c.kz), got);
        probe.storedSettings().windSpeed = -c.windSpeed;
        EXPECT_EQ(probe.phillips(c.kx, c.kz), got);
    }
    EXPECT_EQ(probe.phillips(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(probe.phillips(0.0f, 0.4f), 0.0f);  // nothing travels along Z
}

// The first Gaussian pair goes to cell (0, 0), the second to cell (0, 1).
TEST_F(Spectrum, TwoByTwoAmplitudesFromTheFirstDraws) {
    set(kGridSubs, 1);
    ASSERT_TRUE(build());
    // Reseeding after the build restarts the sequence the build consumed, so the next two pairs
    // are the ones it gave to the first two cells. The pairs must be drawn in this order, and both
    // halves of a pair belong to the same cell.
    srand(static_cast<unsigned int>(state.storedSettings().seed));
    float a[2], b[2];
    gaussianPair(a[0], b[0]);
    gaussianPair(a[1], b[1]);
    // For N = 2 the step is 2 * pi / 800 * 64, about 0.503, and index 0 lies one step below zero,
    // so k is about -0.503.
    const double k = -1.0 / 800.0 * 2.0 * 3.14159265358979 * 64.0;  // (0 - N/2) * ... for N = 2
    const double kz[2] = {k, 0.0};
    for (int c = 0; c < 2; ++c) {
        const double amplitude = std::sqrt(phillipsReference(k, kz[c], 1000.0, 0.01, 0.0008)) / std::sqrt(2.0);
        // Index i + j * n with i = 0 and n = 2 gives elements 0 and 2.
        const Complex h = state.h0()[2 * c];  // cell (0, c)
        EXPECT_NEAR(h.re, a[c] * amplitude, 1e-5 * std::fabs(a[c] * amplitude)) << c;
        EXPECT_NEAR(h.im, b[c] * amplitude, 1e-5 * std::fabs(b[c] * amplitude)) << c;
        EXPECT_NEAR(state.kLength()[2 * c], std::hypot(k, kz[c]), 1e-6) << c;
    }
    // Here kx is zero, and the factor kx * kx / k2 removes the energy, whatever was drawn for the
    // cell.
    for (int idx : {1, 3}) {  // column i = N/2
        EXPECT_EQ(state.h0()[idx].re, 0.0f);
        EXPECT_EQ(state.h0()[idx].im, 0.0f);
    }
}

TEST_F(Spectrum, CentreCellAndMiddleColumnAreStill) {
    // Zero has to stay exactly zero under both directions of loop snapping as well as without a
    // loop.
    for (float loopTime : {0.0f, 2.0f, -2.0f}) {
        set(kGridSubs, 4);
        set(kLoopTime, loopTime);
        ASSERT_TRUE(build());
        const int n = 16, half = 8;
        // 8 + 8 * 16 = 136, the cell where both wave number components vanish.
        const int centre = half + half * n;
        EXPECT_EQ(state.kLength()[centre], 0.0f) << loopTime;
        EXPECT_EQ(state.omega()[centre], 0.0f) << loopTime;
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(state.h0()[half + j * n].re, 0.0f) << loopTime << " j " << j;
            EXPECT_EQ(state.h0()[half + j * n].im, 0.0f) << loopTime << " j " << j;
        }
    }
}

TEST_F(Spectrum, WaveNumbersSpanTheSameBandAtEverySize) {
    for (int gridSubs : {2, 5}) {
        set(kGridSubs, gridSubs);
        ASSERT_TRUE(build());
        const int n = 1 << gridSubs;
        // The step shrinks as the grid grows, so i = 0 is at -64 * 2 * pi / 800 for both sizes: n
        // = 4 takes steps of 32 units and n = 32 steps of 4. A finer grid samples the same band
        // more densely instead of adding shorter waves.
        const double step = 2.0 * 3.14159265358979 / 800.0 * 128.0 / n;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const double want = std::hypot((i - n / 2) * step, (j - n / 2) * step);
                const int idx = i + j * n;
                ASSERT_NEAR(state.kLength()[idx], want, 1e-6 * want + 1e-12) << i << "," << j;
                // Deep-water dispersion through the table root.
                ASSERT_NEAR(state.omega()[idx], std::sqrt(9.81 * want), std::sqrt(9.81 * want) / 32768.0);
            }
        }
        // The corner cell is 64 steps of 2 * pi / 800 away on both axes, about 0.711 in length.
        EXPECT_NEAR(state.kLength()[0], std::sqrt(2.0) * 128.0 * 3.14159265358979 / 800.0, 1e-5);
    }
}

struct FlatCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    float windSpeed;
    float philipsA;
};

class FlatSpectrum : public SurfaceTest, public ::testing::WithParamInterface<FlatCase> {};

// No wind makes the length scale zero, and a wind of 0.001 makes it about 1e-7, so that exp(-1 /
// (l * l * k2)) underflows to zero. The result must be exact zeros, not NaN from a division by
// zero or tiny leftovers.
TEST_P(FlatSpectrum, GivesZeroAmplitudesAndAFlatSurface) {
    set(kGridSubs, 4);
    set(kWindSpeed, GetParam().windSpeed);
    set(kPhilipsA, GetParam().philipsA);
    ASSERT_TRUE(build(1234));
    for (int c = 0; c < 16 * 16; ++c) {
        ASSERT_EQ(state.h0()[c].re, 0.0f) << c;
        ASSERT_EQ(state.h0()[c].im, 0.0f) << c;
    }
    for (int v = 0; v < mesh.getNumVerts(); ++v) ASSERT_EQ(mesh.verts[v].y, 0.0f) << v;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlatSpectrum,
                         ::testing::Values(FlatCase{"noWind", 0.0f, 0.0008f}, FlatCase{"tinyWind", 1e-3f, 0.0008f},
                                           FlatCase{"noAmplitude", 1000.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<FlatCase>& param) { return param.param.name; });

// SetUp builds once without a loop and keeps those frequencies as the baseline. The tests then
// change the loop parameters and rebuild the same surface, so differences in frequency come from
// snapping alone.
class LoopSnapping : public SurfaceTest {
protected:
    void SetUp() override {
        set(kGridSubs, 4);
        ASSERT_TRUE(build());
        // Copied, because the next build overwrites the surface's array in place.
        free.assign(state.omega(), state.omega() + 256);
    }
    std::vector<float> free;  // frequencies without a loop
};

TEST_F(LoopSnapping, PositivePeriodSnapsDownToMultiples) {
    set(kLoopTime, 2.0f);
    set(kTimeScale, 1.5f);
    ASSERT_TRUE(build());
    // The period is loop time times time scale: 2 * 1.5 = 3.
    ASSERT_EQ(state.loopPeriod(), 3.0f);
    const float step = state.loopOmega();
    EXPECT_NEAR(step, 2.0 * 3.14159265358979 / 3.0, 1e-6);
    int zeros = 0;
    for (int c = 0; c < 256; ++c) {
        const double multiple = state.omega()[c] / step;
        ASSERT_NEAR(multiple, std::round(multiple), 1e-5) << c;
        // Together with the next check this pins the result to the largest multiple not above the
        // free frequency. With a step of about 2.094, a free 3.0 becomes 2.094 and a free 1.5
        // becomes 0.
        ASSERT_LE(state.omega()[c], free[c]) << c;
        ASSERT_GT(state.omega()[c], free[c] - step) << c;
        if (free[c] < step) {
            ASSERT_EQ(state.omega()[c], 0.0f) << c;
            ++zeros;
        }
    }
    EXPECT_GT(zeros, 1);  // more than the centre cell falls below the loop frequency
}

TEST_F(LoopSnapping, NegativePeriodSnapsUp) {
    set(kLoopTime, -3.0f);
    ASSERT_TRUE(build());
    const float step = state.loopOmega();
    // A negative period gives a negative step. Rounding the quotient down then moves the frequency
    // up: 3.0 / -2.094 is about -1.43, which becomes -2 and gives 4.189.
    EXPECT_LT(step, 0.0f);
    for (int c = 0; c < 256; ++c) {
        const double multiple = state.omega()[c] / step;
        ASSERT_NEAR(multiple, std::round(multiple), 1e-5) << c;
        ASSERT_GE(state.omega()[c], free[c]) << c;
        // The step is negative, so subtracting it puts the upper bound one step above the free
        // frequency.
        ASSERT_LT(state.omega()[c], free[c] - step) << c;
    }
}

TEST_F(LoopSnapping, LoopFrequencyIsKeptWhenLoopingStops) {
    set(kLoopTime, 4.0f);
    ASSERT_TRUE(build());
    const float step = state.loopOmega();
    set(kLoopTime, 0.0f);
    ASSERT_TRUE(build());
    // Turning the loop off leaves the last loop frequency in place, but the cell frequencies
    // return to their unsnapped values bit for bit.
    EXPECT_EQ(state.loopOmega(), step);
    for (int c = 0; c < 256; ++c) ASSERT_EQ(state.omega()[c], free[c]) << c;
}

TEST_F(Spectrum, SeedChangesOnlyTheAmplitudesAndReseedingRepeatsThem) {
    set(kGridSubs, 4);
    ASSERT_TRUE(build());
    const std::vector<Complex> h0(state.h0(), state.h0() + 256);
    const std::vector<float> kLength(state.kLength(), state.kLength() + 256);
    const std::vector<float> omega(state.omega(), state.omega() + 256);

    set(kSeed, 1);
    ASSERT_TRUE(build());
    // The seed feeds only the random draws; wave numbers and frequencies follow from the grid and
    // must not change by a single bit.
    EXPECT_NE(std::memcmp(state.h0(), h0.data(), 256 * sizeof(Complex)), 0);
    EXPECT_EQ(std::memcmp(state.kLength(), kLength.data(), 256 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(state.omega(), omega.data(), 256 * sizeof(float)), 0);

    set(kSeed, 220282);
    ASSERT_TRUE(build());
    // The first build was a full rebuild and is not counted here; the two seed changes are the
    // refreshes.
    EXPECT_EQ(state.counters().spectrumRefreshes, 2);
    EXPECT_EQ(std::memcmp(state.h0(), h0.data(), 256 * sizeof(Complex)), 0);
}

}  // namespace
}  // namespace pelagon::testing
