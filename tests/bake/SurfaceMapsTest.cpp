// Normals, Jacobian and foam of the displaced surface, against fields whose
// derivatives are known, and across the patch's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tools/surface/SurfaceMaps.h"

using namespace pelagon::surface;

namespace {

constexpr double kPi = 3.14159265358979323846;

SurfaceFields blankFields(int n) {
    SurfaceFields f;
    f.n = n;
    f.cellSize = kPatchSize / float(n);
    f.displacement.assign(3 * std::size_t(n) * std::size_t(n), 0.0f);
    return f;
}

float& at(SurfaceFields& f, int i, int j, int component) {
    return f.displacement[3 * std::size_t(i + j * f.n) + std::size_t(component)];
}

}  // namespace

TEST(SurfaceMaps, FlatSeaPointsUpWithoutFoam) {
    SurfaceMaps maps;
    computeMaps(blankFields(8), FoamSettings{}, maps);
    for (int t = 0; t < 64; ++t) {
        EXPECT_EQ(maps.normal[3 * std::size_t(t)], 0.0f);
        EXPECT_EQ(maps.normal[3 * std::size_t(t) + 1], 1.0f);
        EXPECT_EQ(maps.normal[3 * std::size_t(t) + 2], 0.0f);
        EXPECT_EQ(maps.jacobian[std::size_t(t)], 1.0f);
        EXPECT_EQ(maps.foam[std::size_t(t)], 0.0f);
    }
}

// Dx = a sin(2 pi i / N) and h = b sin(2 pi j / N): the central difference of a
// sine over one cell either side is a cos(.) sin(2 pi / N) / cellSize, so
// J = 1 + dDx/dx and the normal is (0, J, -J dh/dz) up to its length, with
// dDx/dx and dh/dz those differences; every texel, the edges included.
TEST(SurfaceMaps, SineFieldsGiveTheirDifferences) {
    const int n = 16;
    const double a = 120.0, b = 25.0;
    SurfaceFields f = blankFields(n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            at(f, i, j, 0) = float(a * std::sin(2 * kPi * i / n));
            at(f, i, j, 1) = float(b * std::sin(2 * kPi * j / n));
        }
    FoamSettings foam{0.5, 3.0};
    SurfaceMaps maps;
    computeMaps(f, foam, maps);
    const double step = std::sin(2 * kPi / n) / double(f.cellSize);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::size_t t = std::size_t(i + j * n);
            const double dxdx = a * std::cos(2 * kPi * i / n) * step;
            const double dhdz = b * std::cos(2 * kPi * j / n) * step;
            const double jacobian = 1.0 + dxdx;
            EXPECT_NEAR(maps.jacobian[t], jacobian, 1e-5) << i << "," << j;
            // N = Tz x Tx with Tx = (1 + dxdx, 0, 0), Tz = (0, dhdz, 1).
            const double nx = 0.0, ny = jacobian, nz = -dhdz * jacobian;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            EXPECT_NEAR(maps.normal[3 * t], nx / length, 1e-6);
            EXPECT_NEAR(maps.normal[3 * t + 1], ny / length, 1e-6) << i << "," << j;
            EXPECT_NEAR(maps.normal[3 * t + 2], nz / length, 1e-6) << i << "," << j;
            const double expectedFoam = std::clamp(3.0 * (0.5 - jacobian), 0.0, 1.0);
            EXPECT_NEAR(maps.foam[t], expectedFoam, 3e-5) << i << "," << j;
        }
    // The sine squeezes the surface to J = 1 - a * step (< 0.5 here) and
    // stretches it to 1 + a * step: full foam at one end, none at the other.
    EXPECT_LT(1.0 - a * step, 0.5 - 1.0 / 3.0);
    EXPECT_EQ(maps.foam[std::size_t(n / 2)], 1.0f);
    EXPECT_EQ(maps.foam[0], 0.0f);
}

// A cross term: Dz varying along X and Dx along Z enter J as -dDx/dz * dDz/dx.
TEST(SurfaceMaps, ShearEntersTheJacobian) {
    const int n = 8;
    SurfaceFields f = blankFields(n);
    const double a = 40.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            at(f, i, j, 0) = float(a * std::sin(2 * kPi * j / n));  // Dx along Z
            at(f, i, j, 2) = float(a * std::sin(2 * kPi * i / n));  // Dz along X
        }
    SurfaceMaps maps;
    computeMaps(f, FoamSettings{}, maps);
    const double step = std::sin(2 * kPi / n) / double(f.cellSize);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double dxdz = a * std::cos(2 * kPi * j / n) * step;
            const double dzdx = a * std::cos(2 * kPi * i / n) * step;
            EXPECT_NEAR(maps.jacobian[std::size_t(i + j * n)], 1.0 - dxdz * dzdx, 1e-5) << i << "," << j;
        }
}

// The maps of a surface shifted by whole cells, wrapping, are the maps shifted
// the same way, to the bit: the texels at the patch's edges are computed exactly
// like those inside, so the maps tile like the surface.
TEST(SurfaceMaps, ShiftingTheSurfaceShiftsTheMaps) {
    const int n = 16;
    SurfaceFields f = blankFields(n);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-30.0f, 30.0f);
    for (float& v : f.displacement) v = value(random);
    SurfaceMaps original;
    computeMaps(f, FoamSettings{0.8, 1.5}, original);
    for (auto [si, sj] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{n - 1, 3}, std::pair{5, n - 1}}) {
        SurfaceFields shifted = blankFields(n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k) at(shifted, (i + si) % n, (j + sj) % n, k) = at(f, i, j, k);
        SurfaceMaps maps;
        computeMaps(shifted, FoamSettings{0.8, 1.5}, maps);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::size_t from = std::size_t(i + j * n), to = std::size_t((i + si) % n + ((j + sj) % n) * n);
                ASSERT_EQ(std::memcmp(&maps.normal[3 * to], &original.normal[3 * from], 3 * sizeof(float)), 0)
                    << si << "," << sj << " texel " << i << "," << j;
                ASSERT_EQ(maps.jacobian[to], original.jacobian[from]);
                ASSERT_EQ(maps.foam[to], original.foam[from]);
            }
    }
}
