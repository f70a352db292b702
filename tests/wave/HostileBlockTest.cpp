// The update cycle over blocks that no rollout would produce: NaN, infinities,
// the largest and the smallest floats, negative values, seeds and times at the
// integer extremes, grid exponents far outside 1...14. Whatever the block holds,
// every path (rebuild, refresh, evolve) gives a mesh whose counts, faces and
// texture vertices are those of the grid in use, the same vertices as a fresh
// surface at the same time, and afterwards the ordinary sea again once the
// values are ordinary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "HostileInput.h"
#include "SurfaceFixture.h"

namespace pelagon::testing {
namespace {

using namespace pelagon::hostile;

constexpr int kSmallGridSubs = 3;  // N = 8: enough cells for every path, quick

// One fresh surface evaluating block at t: the reference for every path.
struct Fresh {
    Fresh(IParamBlock* block, TimeValue t) { built = surface.BuildMesh(t, block, mesh); }
    PelagonSurface surface;
    Mesh mesh;
    bool built = false;
};

std::string where(const char* parameter, const char* value, TimeValue t) {
    return std::string(parameter) + " = " + value + " at tick " + std::to_string(t);
}

TEST(HostileBlock, EveryFloatParameterOnEveryPath) {
    for (const FloatParameter& param : kFloatParameters) {
        for (const HostileFloat& hostile : kHostileFloats) {
            for (TimeValue t : kHostileTimes) {
                SCOPED_TRACE(where(param.name, hostile.name, t));
                BlockPtr block = makeBlock();
                block->SetValue(kGridSubsIndex, 0, kSmallGridSubs);
                const TimeValue other = t == 0 ? 2400 : 0;

                // Rebuild: a surface of another grid size, then the hostile block.
                PelagonSurface surface;
                Mesh mesh;
                block->SetValue(kGridSubsIndex, 0, 2);
                ASSERT_TRUE(surface.BuildMesh(other, block.get(), mesh));
                block->SetValue(kGridSubsIndex, 0, kSmallGridSubs);
                block->SetValue(param.index, 0, hostile.value);
                const Fresh reference(block.get(), t);
                ASSERT_TRUE(reference.built);
                ASSERT_TRUE(isGridMesh(reference.mesh, 8));
                if (!std::isfinite(hostile.value)) {
                    EXPECT_TRUE(hasOutcome(reference.mesh, nonFiniteOutcome(param.index, hostile.value)));
                }
                ASSERT_TRUE(surface.BuildMesh(t, block.get(), mesh));
                EXPECT_EQ(surface.view().counters().fullRebuilds, 2);
                ASSERT_TRUE(isGridMesh(mesh, 8));
                EXPECT_TRUE(sameVertices(mesh, reference.mesh)) << "rebuild";

                // Evolve: the same block at another time and back.
                ASSERT_TRUE(surface.BuildMesh(other, block.get(), mesh));
                ASSERT_TRUE(surface.BuildMesh(t, block.get(), mesh));
                EXPECT_EQ(surface.view().counters().fullRebuilds, 2);
                ASSERT_TRUE(isGridMesh(mesh, 8));
                EXPECT_TRUE(sameVertices(mesh, reference.mesh)) << "evolve";

                // Refresh (or evolve, for the two parameters only evolve reads):
                // the ordinary value on the same grid, then the hostile one.
                BlockPtr defaults = makeBlock();
                float ordinary = 0.0f;
                Interval valid = FOREVER;
                defaults->GetValue(param.index, 0, ordinary, valid);
                block->SetValue(param.index, 0, ordinary);
                ASSERT_TRUE(surface.BuildMesh(other, block.get(), mesh));
                const Fresh ordinarySea(block.get(), other);
                EXPECT_TRUE(sameVertices(mesh, ordinarySea.mesh)) << "back to the ordinary value";
                block->SetValue(param.index, 0, hostile.value);
                ASSERT_TRUE(surface.BuildMesh(t, block.get(), mesh));
                EXPECT_EQ(surface.view().counters().fullRebuilds, 2);
                ASSERT_TRUE(isGridMesh(mesh, 8));
                EXPECT_TRUE(sameVertices(mesh, reference.mesh)) << "refresh";
            }
        }
    }
}

TEST(HostileBlock, SeedsAtTheIntegerExtremesGiveFiniteSeas) {
    for (int seed : kHostileSeeds) {
        BlockPtr block = makeBlock();
        block->SetValue(kGridSubsIndex, 0, 4);
        PelagonSurface surface;  // carried from seed to seed: the refresh path
        Mesh mesh;
        block->SetValue(kSeedIndex, 0, seed);
        for (TimeValue t : kHostileTimes) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " at tick " + std::to_string(t));
            const Fresh reference(block.get(), t);
            ASSERT_TRUE(reference.built);
            ASSERT_TRUE(isGridMesh(reference.mesh, 16));
            EXPECT_TRUE(hasOutcome(reference.mesh, Outcome::Finite));
            ASSERT_TRUE(surface.BuildMesh(t, block.get(), mesh));
            EXPECT_TRUE(sameVertices(mesh, reference.mesh));
        }
        EXPECT_EQ(surface.view().counters().fullRebuilds, 1);
    }
}

// Every grid exponent a script could write: clamped to 1...14 before anything
// is sized. Grids up to 256 are built; larger ones ask for exactly the sizes of
// the clamped grid, are refused by the test's allocator, and leave an empty
// mesh and null arrays, from which an ordinary grid recovers.
TEST(HostileBlock, GridExponentsAreClampedBeforeAnythingIsSized) {
    BlockPtr block = makeBlock();
    PelagonSurface carried;  // every exponent after the previous one: the rebuild path
    Mesh carriedMesh;
    for (int gridSubs : hostileGridSubs()) {
        SCOPED_TRACE("gridSubs " + std::to_string(gridSubs));
        const int n = clampedGridSize(gridSubs);
        block->SetValue(kGridSubsIndex, 0, gridSubs);
#if defined(PELAGON_FAULT_INJECTION)
        if (!buildsUnderCap(n)) {
            LargeAllocationsRefused refused;
            EXPECT_FALSE(carried.BuildMesh(TIME_PosInfinity, block.get(), carriedMesh));
            EXPECT_EQ(refused.firstRefused, static_cast<std::size_t>(faceCount(n)) * sizeof(Face))
                << "the face array is asked for first, at the size of the clamped grid";
            const SurfaceView state = carried.view();
            EXPECT_EQ(state.currentGridSize(), n);
            EXPECT_EQ(state.fft().nx, n);
            EXPECT_EQ(state.fft().log2Ny, static_cast<int>(std::log2(n)));
            EXPECT_TRUE(isEmpty(carriedMesh));
            EXPECT_TRUE(!state.h0() && !state.hTilde() && !state.dispX() && !state.dispZ() && !state.omega() &&
                        !state.kLength());
            EXPECT_EQ(state.surfaceBuilt(), 0);
            continue;
        }
#else
        if (n > 256) continue;
#endif
        const Fresh reference(block.get(), TIME_NegInfinity);
        ASSERT_TRUE(reference.built);
        EXPECT_EQ(reference.surface.view().currentGridSize(), n);
        ASSERT_TRUE(isGridMesh(reference.mesh, n));
        EXPECT_TRUE(hasOutcome(reference.mesh, Outcome::Finite));
        ASSERT_TRUE(carried.BuildMesh(TIME_NegInfinity, block.get(), carriedMesh));
        ASSERT_TRUE(isGridMesh(carriedMesh, n));
        EXPECT_TRUE(sameVertices(carriedMesh, reference.mesh));
    }
    block->SetValue(kGridSubsIndex, 0, 2);
    ASSERT_TRUE(carried.BuildMesh(0, block.get(), carriedMesh));
    EXPECT_TRUE(isGridMesh(carriedMesh, 4));
}

// All nine parameters hostile at once, at the larger default grid.
TEST(HostileBlock, EveryParameterHostileAtOnce) {
    struct Case {
        const char* name;
        float value;
        int seed;
        Outcome outcome;
    };
    const Case cases[] = {
        {"nan", std::numeric_limits<float>::quiet_NaN(), INT_MIN, Outcome::AllNaN},
        {"inf", std::numeric_limits<float>::infinity(), INT_MAX, Outcome::AllNaN},
        {"-max", -std::numeric_limits<float>::max(), -1, Outcome::AllNaN},
        {"denorm_min", std::numeric_limits<float>::denorm_min(), 0, Outcome::Finite},
        {"-0", -0.0f, 1, Outcome::Finite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPtr block = makeBlock();
        for (const FloatParameter& param : kFloatParameters) block->SetValue(param.index, 0, c.value);
        block->SetValue(kSeedIndex, 0, c.seed);
        PelagonSurface surface;
        Mesh mesh;
        for (TimeValue t : {TIME_NegInfinity, 0, TIME_PosInfinity}) {
            ASSERT_TRUE(surface.BuildMesh(t, block.get(), mesh)) << t;
            ASSERT_TRUE(isGridMesh(mesh, 128)) << t;
            EXPECT_TRUE(hasOutcome(mesh, c.outcome)) << t;
        }
    }
}

}  // namespace
}  // namespace pelagon::testing
