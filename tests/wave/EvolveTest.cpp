#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "SurfaceFixture.h"
#include "wave/SurfaceProbe.h"

namespace pelagon::testing {
namespace {

using Evolve = SurfaceTest;

// On a 2x2 grid only cells (0, 0) and (0, 1) have waves (column i = 1 has
// kx = 0). Their height spectra H0 = 2 Re(h0 e^(i w tau)) are real and their
// displacement spectra purely imaginary, so the transform leaves the grid
// positions unmoved and gives the height at vertex (p, q)
//   y = waveHeight * (-1)^(p+q) * (H0 + (-1)^q * H1) / 4.
TEST_F(Evolve, TwoByTwoSurfaceByHand) {
    set(kGridSubs, 1);
    set(kWaveHeight, 3.0f);
    for (TimeValue t : {0, 1000, -7777, 480000}) {
        ASSERT_TRUE(build(t));
        // The phase as the surface takes it, in single precision; the rest in double.
        const float tau = static_cast<float>(t) * (1.0f / 4800.0f);
        double height[2];
        for (int c = 0; c < 2; ++c) {
            const Complex h = state.h0()[2 * c];
            const double phase = tau * state.omega()[2 * c];
            height[c] = 2.0 * (h.re * std::cos(phase) - h.im * std::sin(phase));
        }
        for (int q = 0; q <= 2; ++q) {
            for (int p = 0; p <= 2; ++p) {
                const double sign = ((p + q) % 2 == 0) ? 1.0 : -1.0;
                const double want = 3.0 * sign * (height[0] + (q % 2 == 0 ? 1.0 : -1.0) * height[1]) / 4.0;
                const Point3& v = vertex(p, q);
                EXPECT_NEAR(v.y, want, 1e-5 * (std::fabs(height[0]) + std::fabs(height[1]))) << t << " " << p << "," << q;
                EXPECT_EQ(v.x, 400.0f * static_cast<float>(p)) << t;
                EXPECT_EQ(v.z, 400.0f * static_cast<float>(q)) << t;
            }
        }
    }
}

// Away from the Nyquist row and column every cell is its own wave:
//   h(k) = h0(k) e^(i w tau) + conj(h0(-k)) e^(-i w tau),  d(k) = -i k/|k| h(k)
// and a vertex sums them as (1/N^2) sum_k h(k) e^(-i k.x). With h0 cleared on
// the row j = 0 and the column i = 0, the surface must equal that direct sum.
TEST_F(Evolve, MatchesTheDirectSumOfItsWaves) {
    set(kGridSubs, 3);
    ASSERT_TRUE(build(0));
    const int n = 8, half = 4;
    SurfaceProbe probe(surface);
    for (int c = 0; c < n; ++c) {
        probe.h0()[c] = Complex{0.0f, 0.0f};      // row j = 0
        probe.h0()[c * n] = Complex{0.0f, 0.0f};  // column i = 0
    }
    const double pi = 3.14159265358979323846;
    const double step = 2.0 * pi / 800.0 * 128.0 / n;
    for (float tau : {0.0f, 1.7f, -3.2f, 250.0f}) {
        probe.evolve(tau, mesh);
        double worst = 0.0, scale = 0.0;
        for (int q = 0; q <= n; ++q) {
            for (int p = 0; p <= n; ++p) {
                std::complex<double> height = 0.0, dx = 0.0, dz = 0.0;
                for (int j = 1; j < n; ++j) {
                    for (int i = 1; i < n; ++i) {
                        const int idx = i + j * n, mir = (n - i) + (n - j) * n;
                        const double phase = tau * state.omega()[idx];  // as the surface rounds it
                        const std::complex<double> e = std::polar(1.0, phase);
                        const std::complex<double> a(state.h0()[idx].re, state.h0()[idx].im);
                        const std::complex<double> b(state.h0()[mir].re, state.h0()[mir].im);
                        const std::complex<double> h = a * e + std::conj(b) * std::conj(e);
                        const double kx = (i - half) * step, kz = (j - half) * step;
                        const double kl = std::hypot(kx, kz);
                        const std::complex<double> w =
                            std::polar(1.0, -2.0 * pi * ((i - half) * (p % n) + (j - half) * (q % n)) / n);
                        height += h * w;
                        if (kl > 0.0) {
                            dx += std::complex<double>(0.0, -kx / kl) * h * w;
                            dz += std::complex<double>(0.0, -kz / kl) * h * w;
                        }
                    }
                }
                const double nn = static_cast<double>(n) * n;
                const Point3& v = vertex(p, q);
                const double want[3] = {500.0 * dx.real() / nn + p * 100.0, 200.0 * height.real() / nn,
                                        500.0 * dz.real() / nn + q * 100.0};
                const double got[3] = {v.x, v.y, v.z};
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(got[c] - want[c]));
                scale = std::max(scale, std::fabs(want[1]));
            }
        }
        EXPECT_GT(scale, 1.0) << tau;  // a real sea, not a flat one
        EXPECT_LT(worst, 1e-4 * scale) << tau;
    }
}

// The completed height spectrum is Hermitian, so the height field is real: its
// imaginary part is rounding noise. (The displacement spectra are not quite: the
// four cells that are their own mirror get purely imaginary values, which the
// vertices ignore.)
TEST_F(Evolve, HeightFieldIsReal) {
    for (int gridSubs : {1, 2, 5}) {
        set(kGridSubs, gridSubs);
        for (TimeValue t : {0, 9000, -31000}) {
            ASSERT_TRUE(build(t));
            float re = 0.0f, im = 0.0f;
            for (int c = 0; c < n() * n(); ++c) {
                re = std::fmax(re, std::fabs(state.hTilde()[c].re));
                im = std::fmax(im, std::fabs(state.hTilde()[c].im));
            }
            EXPECT_GT(re, 0.0f);
            EXPECT_LE(im, 1e-5f * re) << gridSubs << " " << t;
        }
    }
}

TEST_F(Evolve, LastRowAndColumnRepeatTheFirstOnePatchOn) {
    set(kGridSubs, 5);
    ASSERT_TRUE(build(3333));
    const int n = 32;
    for (int k = 0; k <= n; ++k) {
        const Point3 &far = vertex(n, k), &near = vertex(0, k);
        EXPECT_EQ(far.y, near.y) << k;
        EXPECT_EQ(far.z, near.z) << k;
        EXPECT_NEAR(far.x - near.x, 800.0f, 1e-3f) << k;
        const Point3 &top = vertex(k, n), &bottom = vertex(k, 0);
        EXPECT_EQ(top.y, bottom.y) << k;
        EXPECT_EQ(top.x, bottom.x) << k;
        EXPECT_NEAR(top.z - bottom.z, 800.0f, 1e-3f) << k;
    }
}

TEST_F(Evolve, TextureVerticesRepeatEveryEightCells) {
    set(kGridSubs, 4);
    ASSERT_TRUE(build(50));
    for (int q = 0; q <= 16; ++q) {
        for (int p = 0; p <= 16; ++p) {
            const UVVert& uv = mesh.tVerts[p + q * 17];
            EXPECT_EQ(uv.x, static_cast<float>(q) / 8.0f);
            EXPECT_EQ(uv.y, static_cast<float>(p) / 8.0f);
            EXPECT_EQ(uv.z, 0.0f);
        }
    }
}

// Scaling waveHeight and chopSize acts on the same spectrum: the height scales
// exactly, the displacement by the factor up to the rounding of the grid sum.
struct ScaleCase {
    const char* name;
    float waveHeight;
    float chopSize;
};

class EvolveScaling : public SurfaceTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(EvolveScaling, ScalesHeightAndDisplacementFromTheSameSpectrum) {
    set(kGridSubs, 4);
    ASSERT_TRUE(build(2000));
    Mesh base(mesh);
    const float heightFactor = GetParam().waveHeight / 200.0f;
    const float chopFactor = GetParam().chopSize / 500.0f;
    set(kWaveHeight, GetParam().waveHeight);
    set(kChopSize, GetParam().chopSize);
    ASSERT_TRUE(build(2000));
    EXPECT_EQ(state.counters().spectrumRefreshes, 0);
    const float cell = 800.0f / 16.0f;
    for (int q = 0; q <= 16; ++q) {
        for (int p = 0; p <= 16; ++p) {
            const Point3& was = base.verts[p + q * 17];
            const Point3& now = vertex(p, q);
            EXPECT_EQ(now.y, was.y * heightFactor) << p << "," << q;
            const float gridX = static_cast<float>(p) * cell, gridZ = static_cast<float>(q) * cell;
            EXPECT_NEAR(now.x - gridX, (was.x - gridX) * chopFactor, 1e-3f) << p << "," << q;
            EXPECT_NEAR(now.z - gridZ, (was.z - gridZ) * chopFactor, 1e-3f) << p << "," << q;
            if (GetParam().chopSize == 0.0f) {
                EXPECT_EQ(now.x, gridX);
                EXPECT_EQ(now.z, gridZ);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EvolveScaling,
                         ::testing::Values(ScaleCase{"doubleHeight", 400.0f, 500.0f},
                                           ScaleCase{"noHeight", 0.0f, 500.0f},
                                           ScaleCase{"mirroredHeight", -200.0f, 500.0f},
                                           ScaleCase{"noChop", 200.0f, 0.0f},
                                           ScaleCase{"mirroredChop", 200.0f, -500.0f},
                                           ScaleCase{"halfChop", 200.0f, 250.0f}),
                         [](const ::testing::TestParamInfo<ScaleCase>& param) { return param.param.name; });

TEST_F(Evolve, LoopedSurfaceRepeatsAfterTheLoopTime) {
    for (float timeScale : {1.0f, 2.0f}) {
        set(kGridSubs, 5);
        set(kLoopTime, 3.0f);
        set(kTimeScale, timeScale);
        for (TimeValue t : {0, 1234, -50000}) {
            ASSERT_TRUE(build(t));
            Mesh first(mesh);
            ASSERT_TRUE(build(t + 3 * kTicksPerSecond));
            float worst = 0.0f;
            for (int v = 0; v < mesh.getNumVerts(); ++v) {
                worst = std::fmax(worst, std::fabs(mesh.verts[v].y - first.verts[v].y));
                worst = std::fmax(worst, std::fabs(mesh.verts[v].x - first.verts[v].x));
                worst = std::fmax(worst, std::fabs(mesh.verts[v].z - first.verts[v].z));
            }
            EXPECT_LT(worst, 1e-3f) << timeScale << " " << t;
            // Not trivially so: half a loop later the surface differs.
            ASSERT_TRUE(build(t + 3 * kTicksPerSecond / 2));
            EXPECT_FALSE(sameSurface(mesh, first));
        }
    }
}

TEST_F(Evolve, LoopShorterThanEveryWaveFreezesTheSurface) {
    set(kGridSubs, 4);
    set(kLoopTime, 0.01f);  // loop frequency 628 rad/s, above every wave
    ASSERT_TRUE(build(0));
    for (int c = 0; c < 256; ++c) ASSERT_EQ(state.omega()[c], 0.0f);
    Mesh still(mesh);
    for (TimeValue t : {1, 4800, 1000000}) {
        ASSERT_TRUE(build(t));
        EXPECT_TRUE(sameSurface(mesh, still)) << t;
    }
}

TEST_F(Evolve, SurfaceMovesWithTime) {
    set(kGridSubs, 4);
    ASSERT_TRUE(build(0));
    Mesh start(mesh);
    ASSERT_TRUE(build(2400));
    EXPECT_FALSE(sameSurface(mesh, start));
    ASSERT_TRUE(build(0));
    EXPECT_TRUE(sameSurface(mesh, start));
}

}  // namespace
}  // namespace pelagon::testing
