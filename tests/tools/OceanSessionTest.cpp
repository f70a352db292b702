/*
 * Puts parameter values and keys through a loaded plug-in and checks that the mesh coming out is,
 * bit for bit, the one the surface code builds when called directly. evaluateMesh takes the
 * session route, engineMesh the direct one, and sameBits compares their results, so a difference
 * points at the way the values travelled rather than at the wave arithmetic. The other tests cover
 * the size of the default grid, an allocation failing at successive points of an evaluation, keyed
 * parameters, and the text form of keys. A session must be opened before it can create an object,
 * and the object must exist before it is evaluated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sdk/FaultInjection.h"
#include "sdk/Mesh.h"
#include "tools/cli/OceanSource.h"
#include "tools/ocean/OceanSession.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

using pelagon::PelagonParameters;
using pelagon::PelagonSurface;
using pelagon::cli::OceanSession;
using pelagon::cli::ParameterKey;
using pelagon::cli::ParameterValues;

namespace {

// The mesh the engine gives for a record, made the engine's own way: a block
// written from the record by the parameters module.
Mesh engineMesh(const PelagonParameters& record, TimeValue t) {
    IParamBlock* block = record.CreateBlock();
    Mesh mesh;
    // A new surface for each call, so nothing computed for an earlier record or time can enter the
    // reference mesh.
    PelagonSurface surface;
    EXPECT_TRUE(surface.BuildMesh(t, block, mesh));
    // The block is released only after BuildMesh has read it; the mesh is returned by value and
    // does not depend on it.
    block->DeleteMe();
    return mesh;
}

// The counts are compared first, so memcmp never runs past the shorter array. Comparing bytes is
// stricter than comparing floats with ==: +0 and -0 count as different here, while NaNs with equal
// bits count as the same.
bool sameBits(const Mesh& a, const Mesh& b) {
    return a.numVerts == b.numVerts && a.numTVerts == b.numTVerts && a.numFaces == b.numFaces &&
           std::memcmp(a.verts, b.verts, sizeof(Point3) * a.numVerts) == 0 &&
           std::memcmp(a.tVerts, b.tVerts, sizeof(UVVert) * a.numTVerts) == 0 &&
           std::memcmp(a.faces, b.faces, sizeof(Face) * a.numFaces) == 0;
}

// The mesh the program makes: an object through the loaded plug-in, its block
// written from the values and keys, evaluated by the host.
bool evaluateMesh(const ParameterValues& values, TimeValue t, Mesh& mesh,
                  const std::vector<ParameterKey>& keys = {}) {
    OceanSession session;
    std::string error;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns bool. Execution therefore goes on after a failure, which is
    // why the null object needs its own test below.
    EXPECT_TRUE(session.open(PELAGON_TEST_PLUGIN, error)) << error;
    SimpleObject* ocean = session.create(values, keys, error);
    EXPECT_NE(ocean, nullptr) << error;
    if (!ocean) return false;
    const Mesh* made = session.evaluate(ocean, t, error);
    if (!made) {
        // Empties the caller's mesh, so that a failed evaluation cannot be mistaken for the result
        // of an earlier one.
        mesh.FreeAll();
        return false;
    }
    // A copy, because the session that made the mesh is local and ends when this function returns.
    mesh = *made;
    return true;
}

}  // namespace

// Each case changes one parameter; the mesh must be the engine's for a record
// with that field changed, and differ from the default one. A value that went to
// the wrong block index, or not at all, shows up here.
TEST(OceanSession, EachParameterReachesTheEngineUnchanged) {
    // The same change written twice, once for each route. The lambdas capture nothing, so they
    // convert to plain function pointers.
    struct Case {
        const char* name;
        void (*cli)(ParameterValues&);
        void (*record)(PelagonParameters&);
    };
    // The two sides differ in one field: gridSubs is the power of two that gives gridSize, so 3 on
    // the session side pairs with 8 on the record's.
    const Case cases[] = {
        {"waveHeight", [](ParameterValues& v) { v.waveHeight = 73.5f; },
         [](PelagonParameters& r) { r.waveHeight = 73.5f; }},
        {"chopSize", [](ParameterValues& v) { v.chopSize = -120.0f; },
         [](PelagonParameters& r) { r.chopSize = -120.0f; }},
        {"smallWaveLength", [](ParameterValues& v) { v.smallWaveLength = 20.0f; },
         [](PelagonParameters& r) { r.smallWaveLength = 20.0f; }},
        {"windSpeed", [](ParameterValues& v) { v.windSpeed = 60.0f; },
         [](PelagonParameters& r) { r.windSpeed = 60.0f; }},
        {"seed", [](ParameterValues& v) { v.seed = -7; }, [](PelagonParameters& r) { r.seed = -7; }},
        {"timeScale", [](ParameterValues& v) { v.timeScale = 2.5f; },
         [](PelagonParameters& r) { r.timeScale = 2.5f; }},
        {"loopTime", [](ParameterValues& v) { v.loopTime = -3.0f; },
         [](PelagonParameters& r) { r.loopTime = -3.0f; }},
        {"gridSubs", [](ParameterValues& v) { v.gridSubs = 3; },
         [](PelagonParameters& r) { r.gridSize = 8; }},
        {"philipsA", [](ParameterValues& v) { v.philipsA = 0.05f; },
         [](PelagonParameters& r) { r.philipsA = 0.05f; }},
    };
    // Tick 14417, a little over three seconds at 4800 ticks a second. It must not be 0: there the
    // phase of each wave is zero whatever its frequency, and a changed timeScale or loopTime would
    // leave the mesh as it was.
    const TimeValue t = 3 * 4800 + 17;
    ParameterValues small;
    small.gridSubs = 4;
    PelagonParameters smallRecord;
    smallRecord.gridSize = 16;
    Mesh base;
    ASSERT_TRUE(evaluateMesh(small, t, base));
    // The two routes must agree before anything is changed; otherwise the cases below would prove
    // nothing about their own parameter.
    ASSERT_TRUE(sameBits(base, engineMesh(smallRecord, t)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterValues values = small;
        c.cli(values);
        PelagonParameters record = smallRecord;
        c.record(record);
        Mesh mesh;
        ASSERT_TRUE(evaluateMesh(values, t, mesh));
        EXPECT_TRUE(sameBits(mesh, engineMesh(record, t)));
        // Guards the case itself: if the changed value had no effect on the surface, the
        // comparison above would pass even with the value lost on the way.
        EXPECT_FALSE(sameBits(mesh, base));
    }
}

TEST(OceanSession, DefaultsGiveTheDefaultGrid) {
    Mesh mesh;
    ASSERT_TRUE(evaluateMesh(ParameterValues(), 0, mesh));
    // 129 * 129 vertices, one more along each side than the 128 cells. The face count below is 2 *
    // 128 * 129, not 2 * 128 * 128 = 32768.
    EXPECT_EQ(mesh.getNumVerts(), 16641);
    EXPECT_EQ(mesh.getNumTVerts(), 16641);
    EXPECT_EQ(mesh.getNumFaces(), 33024);
}

#if defined(PELAGON_FAULT_INJECTION)
TEST(OceanSession, ExhaustedMemoryIsReportedWithAnEmptyMesh) {
    // Every allocation of an evaluation in turn, until one evaluation gets all.
    int failures = 0;
    // 16 is only a ceiling; the loop normally ends at the first evaluation that gets all its
    // memory.
    for (int failAt = 0; failAt < 16; ++failAt) {
        SCOPED_TRACE(failAt);
        Mesh mesh;
        mesh.setNumVerts(5);  // an old mesh, which a failure must not leave behind
        // Only the evaluation's allocations count: the object itself (and its
        // block) are made before the hook is armed.
        OceanSession session;
        std::string error;
        ASSERT_TRUE(session.open(PELAGON_TEST_PLUGIN, error)) << error;
        SimpleObject* ocean = session.create(ParameterValues(), {}, error);
        ASSERT_NE(ocean, nullptr);
        // Static so that the lambda can use it without a capture. A static is initialised only
        // once, hence the separate assignment on each pass.
        static int remaining;
        remaining = failAt;
        // Fails exactly one allocation. With failAt = 2 the calls see 2, 1 and 0, so the third
        // fails; later ones see negative numbers and succeed.
        SetAllocationFailureHook([](std::size_t) { return remaining-- == 0; });
        std::string message;
        const Mesh* built = session.evaluate(ocean, 0, message);
        // Disarmed before the checks, so that the only allocations it can fail are those made
        // during the evaluation.
        SetAllocationFailureHook(nullptr);
        if (built) {
            EXPECT_EQ(built->getNumVerts(), 16641);
            break;
        }
        ++failures;
        EXPECT_EQ(message, "the grid (128 x 128) does not fit in memory");
        EXPECT_EQ(ocean->mesh.getNumVerts(), 0);
        EXPECT_EQ(ocean->mesh.getNumTVerts(), 0);
        EXPECT_EQ(ocean->mesh.getNumFaces(), 0);
        // The next evaluation, with memory back, makes the surface.
        ASSERT_NE(session.evaluate(ocean, 0, message), nullptr);
    }
    // If an evaluation makes n allocations, failAt 0 to n - 1 each fail and n succeeds, so
    // failures ends as n.
    EXPECT_GE(failures, 6);  // at least the mesh and the surface arrays
}
#endif

TEST(OceanSession, KeysAnimateTheirParameter) {
    ParameterValues small;
    small.gridSubs = 3;
    // Each key is parameter index, tick, value: two on the wave height (index 0) and one on the
    // wind speed (index 3).
    const std::vector<ParameterKey> keys = {{0, 0, 100.0f}, {0, 4800, 300.0f}, {3, -4800, 50.0f}};
    struct Case { TimeValue t; float waveHeight; };
    // Before the first key its value holds (100), halfway between the two it is 100 + 200 / 2 =
    // 200, and after the last it stays at 300.
    for (const Case& c : {Case{-100, 100.0f}, Case{2400, 200.0f}, Case{9600, 300.0f}}) {
        Mesh animated;
        ASSERT_TRUE(evaluateMesh(small, c.t, animated, keys));
        PelagonParameters record;
        record.gridSize = 8;
        record.waveHeight = c.waveHeight;
        record.windSpeed = 50.0f;  // one key holds everywhere
        EXPECT_TRUE(sameBits(animated, engineMesh(record, c.t))) << c.t;
    }
}

TEST(OceanSession, KeyTextsAndTheirErrors) {
    struct Case { const char* text; const char* error; int index; TimeValue tick; float value; };
    // A null error marks a text that must parse, and only then are the last three fields compared.
    // The lowest tick is written as -2147483647 - 1 because 2147483648 does not fit in an int, so
    // negating it would not give an int constant.
    const Case cases[] = {
        {"wave-height@4800=300", nullptr, 0, 4800, 300.0f},
        {"wind-speed@-2147483648=1e3", nullptr, 3, -2147483647 - 1, 1000.0f},
        {"small-wave-length@0=-0.5", nullptr, 2, 0, -0.5f},
        {"seed@0=1", "\"seed\" is not animatable; keys go on wave-height, chop-size, small-wave-length or wind-speed", 0, 0, 0},
        {"grid-subs@0=3", "\"grid-subs\" is not animatable", 0, 0, 0},
        {"waveheight@0=1", "unknown parameter \"waveheight\"", 0, 0, 0},
        {"wave-height=1", "expected NAME@TICKS=VALUE", 0, 0, 0},
        {"wave-height@2147483648=1", "expected a tick from -2147483648 to 2147483647", 0, 0, 0},
        {"wave-height@1.5=1", "expected a tick", 0, 0, 0},
        {"wave-height@0=nan", "expected a finite number", 0, 0, 0},
        {"wave-height@0=", "expected a finite number", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ParameterKey key;
        std::optional<std::string> error = pelagon::cli::parseKey(c.text, key);
        if (!c.error) {
            // The streamed *error is evaluated only when the assertion fails, which is just when
            // error holds a value.
            ASSERT_FALSE(error) << c.text << ": " << *error;
            EXPECT_EQ(key.index, c.index) << c.text;
            EXPECT_EQ(key.tick, c.tick) << c.text;
            EXPECT_EQ(key.value, c.value) << c.text;
            ParameterKey again;
            // Round trip: the text describeKey writes must parse again and give exactly the same
            // value.
            EXPECT_FALSE(pelagon::cli::parseKey(pelagon::cli::describeKey(key), again));
            EXPECT_EQ(again.value, key.value);
        } else {
            ASSERT_TRUE(error) << c.text;
            // A substring is enough, so the message may say more than the table does.
            EXPECT_NE(error->find(c.error), std::string::npos) << c.text << ": " << *error;
        }
    }
}
