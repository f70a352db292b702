/*
 * Checks how much work a surface does on an evaluation and that the resulting mesh does not depend
 * on the path taken. A grid change leads to a full rebuild, a change of a spectrum parameter to a
 * refresh, and other changes only to a new evolution in time. The surface's counters reveal the
 * path, while bitwise mesh comparisons confirm the result. With fault injection compiled in,
 * allocations are refused one at a time to show that a failed evaluation releases its arrays and
 * that the next one recovers.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sdk/FaultInjection.h"
#include "SurfaceFixture.h"

namespace pelagon::testing {
namespace {

// Not the opposite of arraysAllocated: a partly allocated set satisfies neither, so half-finished
// states fail both checks.
bool arraysNull(const SurfaceView& s) {
    return !s.h0() && !s.hTilde() && !s.dispX() && !s.dispZ() && !s.omega() && !s.kLength();
}

bool arraysAllocated(const SurfaceView& s) {
    return s.h0() && s.hTilde() && s.dispX() && s.dispZ() && s.omega() && s.kLength();
}

using UpdateCycle = SurfaceTest;

TEST_F(UpdateCycle, FirstEvaluationOfDefaultsIsAFullRebuild) {
    EXPECT_EQ(state.surfaceBuilt(), 0);
    EXPECT_TRUE(arraysNull(state));
    ASSERT_TRUE(build());
    EXPECT_EQ(state.counters().fullRebuilds, 1);
    // A full rebuild computes the spectrum too, but is not counted as a refresh.
    EXPECT_EQ(state.counters().spectrumRefreshes, 0);
    EXPECT_EQ(state.counters().evolutions, 1);
    EXPECT_EQ(state.counters().facesWrites, 1);
    EXPECT_EQ(state.surfaceBuilt(), 1);
    EXPECT_TRUE(arraysAllocated(state));
    EXPECT_EQ(state.currentGridSize(), 128);
    EXPECT_EQ(state.fft().nx, 128);
    EXPECT_EQ(state.fft().log2Ny, 7);
    // One more vertex than cells on each axis: 129 * 129 = 16641.
    EXPECT_EQ(mesh.getNumVerts(), 16641);
    EXPECT_EQ(mesh.getNumTVerts(), 16641);
    // Two triangles for each of 129 columns in each of 128 rows: 2 * 129 * 128 = 33024.
    EXPECT_EQ(mesh.getNumFaces(), 33024);
    // Patch size over grid size: 800 / 128 = 6.25.
    EXPECT_EQ(state.cellSizeX(), 6.25f);
    EXPECT_EQ(state.cellSizeZ(), 6.25f);
    EXPECT_EQ(state.loopPeriod(), 0.0f);
    EXPECT_EQ(mesh.geomCacheInvalidations, 1);
}

TEST_F(UpdateCycle, NullBlockEvaluatesTheDefaults) {
    ASSERT_TRUE(build(4800));
    Mesh fromNull;
    PelagonSurface other;
    ASSERT_TRUE(other.BuildMesh(4800, nullptr, fromNull));
    EXPECT_TRUE(sameSurface(mesh, fromNull));
}

TEST_F(UpdateCycle, TwoByTwoGridFaces) {
    set(kGridSubs, 1);
    ASSERT_TRUE(build());
    ASSERT_EQ(mesh.getNumVerts(), 9);
    ASSERT_EQ(mesh.getNumTVerts(), 9);
    ASSERT_EQ(mesh.getNumFaces(), 12);
    // Each row has n + 1 = 3 pairs of triangles, and the first pair is degenerate because it
    // repeats a vertex, as in {0, 3, 0} and {0, 3, 3}. The remaining pairs cover the cells: {0, 3,
    // 1} and {1, 3, 4} fill the square with corners 0, 1, 3 and 4. The order of faces and of
    // corners is part of what is checked.
    const std::array<std::array<DWORD, 3>, 12> expected = {{{0, 3, 0}, {0, 3, 3}, {0, 3, 1}, {1, 3, 4},
                                                            {1, 4, 2}, {2, 4, 5}, {3, 6, 3}, {3, 6, 6},
                                                            {3, 6, 4}, {4, 6, 7}, {4, 7, 5}, {5, 7, 8}}};
    for (int f = 0; f < 12; ++f) {
        EXPECT_EQ(mesh.faces[f].v[0], expected[f][0]) << "face " << f;
        EXPECT_EQ(mesh.faces[f].v[1], expected[f][1]) << "face " << f;
        EXPECT_EQ(mesh.faces[f].v[2], expected[f][2]) << "face " << f;
        EXPECT_EQ(mesh.faces[f].flags, 16u) << "face " << f;
    }
}

TEST_F(UpdateCycle, FacesOfAFlatGridFaceUp) {
    set(kGridSubs, 3);
    set(kWaveHeight, 0.0f);
    set(kChopSize, 0.0f);
    ASSERT_TRUE(build());
    int degenerate = 0;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        const Face& face = mesh.faces[f];
        const Point3 a = mesh.verts[face.v[0]], b = mesh.verts[face.v[1]], c = mesh.verts[face.v[2]];
        // With Y up, a positive y of this cross product means the corners are ordered so that the
        // face looks upwards.
        const Point3 normal = (b - a) ^ (c - a);
        // The degenerate pair has no area and therefore no direction; it is counted instead.
        if (face.v[0] == face.v[2] || face.v[1] == face.v[2]) {
            ++degenerate;
            continue;
        }
        EXPECT_GT(normal.y, 0.0f) << "face " << f;
    }
    EXPECT_EQ(degenerate, 2 * 8);  // one pair per row
}

// One evaluation at t = 0, then a change of the block and a second evaluation at
// another time: which path did the second one take?
struct PathCase {
    std::string name;
    std::function<void(IParamBlock*)> change;
    // Rebuilds expected from the second evaluation alone, not counting the one the first
    // evaluation needs.
    long long rebuilds;
    long long refreshes;
};

// Found by GoogleTest when it prints a parameter, so that a failure shows the case's name.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class UpdatePaths : public SurfaceTest, public ::testing::WithParamInterface<PathCase> {
protected:
    void SetUp() override { set(kGridSubs, 4); }
};

TEST_P(UpdatePaths, SecondEvaluationTakesTheExpectedPath) {
    ASSERT_TRUE(build(0));
    // Kept only as an address, to show that the arrays are reused when no rebuild takes place.
    const Complex* arrayBefore = state.h0();
    GetParam().change(block.get());
    // The time differs as well, so even the case that changes nothing has to evolve the surface
    // again.
    ASSERT_TRUE(build(2400));
    EXPECT_EQ(state.counters().fullRebuilds, 1 + GetParam().rebuilds);
    EXPECT_EQ(state.counters().spectrumRefreshes, GetParam().refreshes);
    EXPECT_EQ(state.counters().evolutions, 2);
    // Faces depend only on the grid size, so they are written again only when a rebuild happens.
    EXPECT_EQ(state.counters().facesWrites, 1 + GetParam().rebuilds);
    if (GetParam().rebuilds == 0) {
        EXPECT_EQ(state.h0(), arrayBefore);
    }

    // Invariants after every completed evaluation.
    PelagonParameters read;
    Interval valid;
    read.ReadBlock(valid, block.get(), 2400);
    // A bytewise comparison is valid because the record consists of eleven four-byte fields
    // without padding.
    EXPECT_EQ(std::memcmp(&state.storedSettings(), &read, sizeof read), 0);
    EXPECT_EQ(state.currentGridSize(), state.storedSettings().gridSize);
    EXPECT_EQ(state.surfaceBuilt(), 1);
}

template <typename T>
std::function<void(IParamBlock*)> setTo(int index, T value) {
    // Captures by value, since the function outlives this call's arguments. The type T also
    // selects the integer or float overload of SetValue.
    return [=](IParamBlock* b) { b->SetValue(index, 0, value); };
}

// Wave height and chop size scale the result and leave the spectrum alone. Writing a value that is
// already there must not trigger work either, so the decision rests on values, not on the act of
// setting. When grid and seed change together the rebuild covers both, hence 1 rebuild and 0
// refreshes.
INSTANTIATE_TEST_SUITE_P(
    Changes, UpdatePaths,
    ::testing::Values(PathCase{"nothing", [](IParamBlock*) {}, 0, 0},
                      PathCase{"waveHeight", setTo(kWaveHeight, 350.0f), 0, 0},
                      PathCase{"chopSize", setTo(kChopSize, 10.0f), 0, 0},
                      PathCase{"sameValue", setTo(kWindSpeed, 1000.0f), 0, 0},
                      PathCase{"gridSubsSame", setTo(kGridSubs, 4), 0, 0},
                      PathCase{"smallWaveLength", setTo(kSmallWaveLength, 0.02f), 0, 1},
                      PathCase{"windSpeed", setTo(kWindSpeed, 900.0f), 0, 1},
                      PathCase{"seed", setTo(kSeed, 5), 0, 1},
                      PathCase{"timeScale", setTo(kTimeScale, 2.0f), 0, 1},
                      PathCase{"loopTime", setTo(kLoopTime, 3.0f), 0, 1},
                      PathCase{"philipsA", setTo(kPhilipsA, 0.001f), 0, 1},
                      PathCase{"gridSubs", setTo(kGridSubs, 5), 1, 0},
                      PathCase{"gridSubsAndSeed",
                               [](IParamBlock* b) {
                                   b->SetValue(kGridSubs, 0, 3);
                                   b->SetValue(kSeed, 0, 9);
                               },
                               1, 0}),
    [](const ::testing::TestParamInfo<PathCase>& param) { return param.param.name; });

// The period is 4 * 0.5 = 2 before and 2 * 1 = 2 after. The refresh still happens because the
// stored fields are compared, not their product.
TEST_F(UpdateCycle, SameLoopPeriodFromOtherFactorsStillRefreshes) {
    set(kGridSubs, 3);
    set(kLoopTime, 4.0f);
    set(kTimeScale, 0.5f);
    ASSERT_TRUE(build());
    set(kLoopTime, 2.0f);
    set(kTimeScale, 1.0f);
    ASSERT_TRUE(build(100));
    EXPECT_EQ(state.counters().spectrumRefreshes, 1);
    EXPECT_EQ(state.loopPeriod(), 2.0f);
}

TEST_F(UpdateCycle, GridSubsSevenToEight) {
    ASSERT_TRUE(build());
    set(kGridSubs, 8);
    ASSERT_TRUE(build(10));
    EXPECT_EQ(state.counters().fullRebuilds, 2);
    EXPECT_EQ(state.fft().nx, 256);
    EXPECT_EQ(state.fft().ny, 256);
    EXPECT_EQ(state.fft().log2Nx, 8);
    EXPECT_EQ(mesh.getNumFaces(), 131584);
    // 257 * 257 vertices; the face count above is 2 * 257 * 256 and the cell below 800 / 256 =
    // 3.125.
    EXPECT_EQ(mesh.getNumVerts(), 66049);
    EXPECT_EQ(mesh.getNumTVerts(), 66049);
    EXPECT_EQ(state.cellSizeX(), 3.125f);
}

TEST_F(UpdateCycle, TwoIndependentSurfacesGiveTheSameBits) {
    set(kGridSubs, 5);
    set(kLoopTime, 2.5f);
    PelagonSurface other;
    Mesh otherMesh;
    // Zero, ordinary, negative and very large times. Both surfaces evolve through the same
    // sequence, so state carried from one evaluation to the next is covered as well.
    for (TimeValue t : {0, 777, -123456, 20000000}) {
        ASSERT_TRUE(build(t));
        ASSERT_TRUE(other.BuildMesh(t, block.get(), otherMesh));
        EXPECT_TRUE(sameSurface(mesh, otherMesh)) << t;
    }
}

TEST_F(UpdateCycle, TicksAboveTwoToTheTwentyFourRoundBeforeScaling) {
    // float(2^24 + 1) is 2^24, so both times give the same simulation time.
    set(kGridSubs, 4);
    ASSERT_TRUE(build(16777216));
    Mesh atPower;
    // A copy is needed because the next build writes into the same mesh.
    atPower = mesh;
    ASSERT_TRUE(build(16777217));
    EXPECT_TRUE(sameSurface(mesh, atPower));
    // 2^24 + 2 is representable as a float, so this time really differs.
    ASSERT_TRUE(build(16777218));
    EXPECT_FALSE(sameSurface(mesh, atPower));
}

// The surface's own arrays survive when the host frees the mesh. The mesh is sized and its faces
// are written again, but no second full rebuild is needed.
TEST_F(UpdateCycle, FreedMeshIsSizedAndFacedAgain) {
    set(kGridSubs, 4);
    ASSERT_TRUE(build(0));
    Mesh reference;
    reference = mesh;
    mesh.FreeAll();
    ASSERT_TRUE(build(0));
    EXPECT_EQ(state.counters().fullRebuilds, 1);
    EXPECT_EQ(state.counters().facesWrites, 2);
    ASSERT_EQ(mesh.getNumFaces(), reference.getNumFaces());
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        // Faces are compared separately because sameSurface looks only at vertices and texture
        // vertices.
        ASSERT_EQ(std::memcmp(mesh.faces[f].v, reference.faces[f].v, sizeof mesh.faces[f].v), 0) << f;
    }
    EXPECT_TRUE(sameSurface(mesh, reference));
}

#if defined(PELAGON_FAULT_INJECTION)

// Counts allocations and refuses the one numbered failAt (1-based; 0: none).
struct AllocationScript {
    // Static because the hook is a plain function pointer and has no object to keep its count in.
    static inline int seen = 0;
    static inline int failAt = 0;
    // The count is raised before the comparison, so it starts at 1 and a failAt of 0 matches no
    // allocation. Returning true refuses the request.
    static bool hook(std::size_t) { return ++seen == failAt; }
};

class AllocationFailure : public SurfaceTest {
protected:
    void SetUp() override {
        set(kGridSubs, 3);
        AllocationScript::seen = 0;
        AllocationScript::failAt = 0;
        previous = SetAllocationFailureHook(&AllocationScript::hook);
    }
    // Puts back the hook that was there before, so that later tests are not affected.
    void TearDown() override { SetAllocationFailureHook(previous); }

    void expectAbandoned() {
        EXPECT_EQ(mesh.getNumVerts(), 0);
        EXPECT_EQ(mesh.getNumTVerts(), 0);
        EXPECT_EQ(mesh.getNumFaces(), 0);
        EXPECT_TRUE(arraysNull(state));
        EXPECT_EQ(state.surfaceBuilt(), 0);
    }

    AllocationFailureHook previous = nullptr;
};

TEST_F(AllocationFailure, OtherPathsAllocateNothing) {
    ASSERT_TRUE(build(0));
    EXPECT_EQ(AllocationScript::seen, 9);  // three mesh arrays, six surface arrays
    // Restarts the count after the first build; what follows is a spectrum refresh and then a pure
    // evolution in time.
    AllocationScript::seen = 0;
    set(kSeed, 3);
    ASSERT_TRUE(build(100));
    ASSERT_TRUE(build(200));
    EXPECT_EQ(AllocationScript::seen, 0);
}

// The k-th allocation or mesh resize refused, for every k, on each path that
// allocates: the first evaluation, a grid change of a built surface (recovered
// at the new grid size, or at the old one, which must rebuild all the same), and
// a mesh the host freed. Each failure releases everything (no previous mesh of
// another grid survives), and the next evaluation gives the surface a fresh one
// gives.
TEST_F(AllocationFailure, EveryAllocationOfEachPathFailsCleanlyAndRecovers) {
    struct Scenario {
        const char* name;
        int builtGridSubs;  // 0: nothing built before
        bool freeMesh;      // the host frees the mesh after that evaluation
        int failingGridSubs;
        int recoveringGridSubs;
        // Allocations the failing evaluation asks for when none is refused. A freed mesh needs
        // only its own three arrays, the other paths also the surface's six.
        int allocations;
    };
    const Scenario scenarios[] = {
        {"first evaluation", 0, false, 3, 3, 9},
        {"grid change", 3, false, 4, 4, 9},
        {"grid change, back to the old size", 3, false, 4, 3, 9},
        {"freed mesh", 3, true, 3, 3, 3},
    };
    for (const Scenario& c : scenarios) {
        int failures = 0;
        // There is no upper limit: the loop ends once an evaluation finishes before reaching its
        // k-th allocation. With 9 allocations, k = 1 to 9 fail and k = 10 leaves the loop, so
        // failures ends at 9.
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(k));
            PelagonSurface subject;
            Mesh target;
            // The preparatory build below must succeed, so refusals are off until the evaluation
            // under test.
            AllocationScript::failAt = 0;
            long long rebuilds = 0;
            if (c.builtGridSubs != 0) {
                set(kGridSubs, c.builtGridSubs);
                ASSERT_TRUE(subject.BuildMesh(0, block.get(), target));
                rebuilds = 1;
                if (c.freeMesh) target.FreeAll();
            }
            set(kGridSubs, c.failingGridSubs);
            AllocationScript::seen = 0;
            AllocationScript::failAt = k;
            const bool built = subject.BuildMesh(480, block.get(), target);
            // Tells whether the k-th allocation was asked for at all, independently of what
            // BuildMesh returned.
            const bool refused = AllocationScript::seen >= k;
            // Switched off before the recovery and the reference surface, which must both be able
            // to allocate.
            AllocationScript::failAt = 0;
            if (!refused) {  // every allocation has had its turn
                EXPECT_TRUE(built);
                break;
            }
            ++failures;
            EXPECT_FALSE(built);
            EXPECT_EQ(target.getNumVerts() + target.getNumTVerts() + target.getNumFaces(), 0);
            EXPECT_TRUE(!target.verts && !target.tVerts && !target.faces);
            EXPECT_TRUE(arraysNull(subject.view()));
            EXPECT_EQ(subject.view().surfaceBuilt(), 0);

            set(kGridSubs, c.recoveringGridSubs);
            Mesh reference;
            PelagonSurface clean;
            ASSERT_TRUE(clean.BuildMesh(480, block.get(), reference));
            ASSERT_TRUE(subject.BuildMesh(480, block.get(), target));
            // A rebuild is counted even when it fails. After a first evaluation or a grid change,
            // the failed attempt and the recovery add 2. With a freed mesh the failing evaluation
            // is not a rebuild, so only the recovery adds 1, for a total of 2 with the preparatory
            // build.
            EXPECT_EQ(subject.view().counters().fullRebuilds, rebuilds + (c.freeMesh ? 1 : 2));
            EXPECT_EQ(subject.view().surfaceBuilt(), 1);
            // The recovered mesh must match, to the bit, that of a surface that never failed.
            EXPECT_TRUE(sameSurface(target, reference));
        }
        EXPECT_EQ(failures, c.allocations) << c.name;
    }
}

#endif

}  // namespace
}  // namespace pelagon::testing
