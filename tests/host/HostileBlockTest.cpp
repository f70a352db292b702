// The object through the host (GetRenderMesh) with blocks that no rollout would
// produce: the same hostile values as the engine's sweep, written as a script
// writes them, constants and keys, floats into the integer parameters, and grid
// exponents far outside 1...14. The host always gets the mesh of the grid in use,
// bit for bit the engine's, or an empty mesh with an empty validity when the
// grid cannot be allocated.
#include <string>

#include "HostFixture.h"
#include "tests/wave/HostileInput.h"
#include "wave/PelagonSurface.h"

using namespace pelagon::hostile;
using pelagon::test::Host;
using pelagon::test::ScopedObject;

namespace {

int intParam(SimpleObject* o, int index) {
    int v = 0;
    Interval valid = FOREVER;
    o->pblock->GetValue(index, 0, v, valid);
    return v;
}

// The host's mesh of object at t, checked against the engine evaluating the
// object's own block at t.
::testing::AssertionResult hostMeshIsTheEngines(SimpleObject* object, TimeValue t) {
    Mesh* mesh = Host().Evaluate(object, t);
    if (mesh != &object->mesh) return ::testing::AssertionFailure() << "not the object's mesh";
    pelagon::PelagonSurface engine;
    Mesh expected;
    if (!engine.BuildMesh(t, object->pblock, expected)) return ::testing::AssertionFailure() << "the engine failed";
    if (::testing::AssertionResult grid = isGridMesh(*mesh, engine.view().currentGridSize()); !grid) return grid;
    if (::testing::AssertionResult same = sameVertices(*mesh, expected); !same) return same;
    if (object->ivalid != Interval(t, t)) return ::testing::AssertionFailure() << "validity is not [t, t]";
    return ::testing::AssertionSuccess();
}

std::string where(const char* parameter, const char* value) { return std::string(parameter) + " = " + value; }

// True when a grid of n cells a side is more than this test lets the object
// allocate (only the fault-injection build can refuse it; others skip grids
// above 256), after checking that an evaluation at t refuses it at the face
// array and leaves an empty mesh and an empty validity.
bool refusedAsTooLarge(SimpleObject* object, int n, TimeValue t) {
#if defined(PELAGON_FAULT_INJECTION)
    if (buildsUnderCap(n)) return false;
    LargeAllocationsRefused refused;
    Mesh* mesh = Host().Evaluate(object, t);
    EXPECT_EQ(refused.firstRefused, static_cast<std::size_t>(faceCount(n)) * sizeof(Face));
    EXPECT_TRUE(isEmpty(*mesh));
    EXPECT_TRUE(object->ivalid.Empty());
    return true;
#else
    (void)object;
    (void)t;
    return n > 256;
#endif
}

TEST(HostileObject, FloatParametersAsConstantsAndKeys) {
    for (const FloatParameter& param : kFloatParameters) {
        for (const HostileFloat& hostile : kHostileFloats) {
            SCOPED_TRACE(where(param.name, hostile.name));
            ScopedObject o;
            ASSERT_NE(o.get(), nullptr);
            o->pblock->SetValue(kGridSubsIndex, 0, 3);
            o->pblock->SetValue(param.index, 0, hostile.value);
            for (TimeValue t : kHostileTimes) {
                EXPECT_TRUE(hostMeshIsTheEngines(o.get(), t)) << "tick " << t;
            }
            if (!std::isfinite(hostile.value)) {
                EXPECT_TRUE(hasOutcome(*Host().Evaluate(o.get(), 4800), nonFiniteOutcome(param.index, hostile.value)));
            }
            if (!o->pblock->IsAnimatable(param.index)) continue;
            // Keys at both ends of the time line, the value between them
            // interpolated through the hostile one.
            o->pblock->SetKey(param.index, TIME_NegInfinity, hostile.value);
            o->pblock->SetKey(param.index, 0, 1.0f);
            o->pblock->SetKey(param.index, TIME_PosInfinity, -hostile.value);
            for (TimeValue t : kHostileTimes) {
                EXPECT_TRUE(hostMeshIsTheEngines(o.get(), t)) << "keyed, tick " << t;
            }
        }
    }
}

// A float written into seed or gridSubs converts as the host converts: NaN to 0,
// anything beyond the integers to the nearest end.
TEST(HostileObject, FloatsWrittenIntoTheIntegerParameters) {
    for (int index : {kSeedIndex, kGridSubsIndex}) {
        for (const HostileFloat& hostile : kHostileFloats) {
            SCOPED_TRACE(where(index == kSeedIndex ? "seed" : "gridSubs", hostile.name));
            ScopedObject o;
            o->pblock->SetValue(kGridSubsIndex, 0, 2);
            o->pblock->SetValue(index, 0, hostile.value);
            const int n = clampedGridSize(intParam(o.get(), kGridSubsIndex));
            if (refusedAsTooLarge(o.get(), n, 0)) continue;
            for (TimeValue t : {TIME_NegInfinity, 0, TIME_PosInfinity}) {
                EXPECT_TRUE(hostMeshIsTheEngines(o.get(), t)) << "tick " << t;
                EXPECT_TRUE(hasOutcome(o->mesh, Outcome::Finite)) << "tick " << t;
            }
        }
    }
}

// Every exponent from -1 to 100 and the integer extremes, one object taking them
// in turn: clamped to 1...14, the mesh of that grid or, beyond what the test lets
// it allocate, an empty mesh and an empty validity, and the next ordinary grid
// is built again.
TEST(HostileObject, GridExponentsOneAfterAnother) {
    ScopedObject o;
    for (int gridSubs : hostileGridSubs()) {
        SCOPED_TRACE("gridSubs " + std::to_string(gridSubs));
        o->pblock->SetValue(kGridSubsIndex, 0, gridSubs);
        const int n = clampedGridSize(gridSubs);
        if (refusedAsTooLarge(o.get(), n, TIME_PosInfinity)) continue;
        EXPECT_TRUE(hostMeshIsTheEngines(o.get(), TIME_PosInfinity));
    }
    o->pblock->SetValue(kGridSubsIndex, 0, 1);
    EXPECT_TRUE(hostMeshIsTheEngines(o.get(), 0));
}

}  // namespace
