#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sdk/FaultInjection.h"
#include "sdk/Mesh.h"
#include "tools/cli/EvaluateMesh.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

using pelagon::PelagonParameters;
using pelagon::PelagonSurface;
using pelagon::cli::evaluateMesh;
using pelagon::cli::ParameterValues;

namespace {

// The mesh the engine gives for a record, made the engine's own way: a block
// written from the record by the parameters module.
Mesh engineMesh(const PelagonParameters& record, TimeValue t) {
    IParamBlock* block = record.CreateBlock();
    Mesh mesh;
    PelagonSurface surface;
    EXPECT_TRUE(surface.BuildMesh(t, block, mesh));
    block->DeleteMe();
    return mesh;
}

bool sameBits(const Mesh& a, const Mesh& b) {
    return a.numVerts == b.numVerts && a.numTVerts == b.numTVerts && a.numFaces == b.numFaces &&
           std::memcmp(a.verts, b.verts, sizeof(Point3) * a.numVerts) == 0 &&
           std::memcmp(a.tVerts, b.tVerts, sizeof(UVVert) * a.numTVerts) == 0 &&
           std::memcmp(a.faces, b.faces, sizeof(Face) * a.numFaces) == 0;
}

}  // namespace

// Each case changes one parameter; the mesh must be the engine's for a record
// with that field changed, and differ from the default one. A value that went to
// the wrong block index, or not at all, shows up here.
TEST(EvaluateMesh, EachParameterReachesTheEngineUnchanged) {
    struct Case {
        const char* name;
        void (*cli)(ParameterValues&);
        void (*record)(PelagonParameters&);
    };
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
    const TimeValue t = 3 * 4800 + 17;
    ParameterValues small;
    small.gridSubs = 4;
    PelagonParameters smallRecord;
    smallRecord.gridSize = 16;
    Mesh base;
    ASSERT_TRUE(evaluateMesh(small, t, base));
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
        EXPECT_FALSE(sameBits(mesh, base));
    }
}

TEST(EvaluateMesh, DefaultsGiveTheDefaultGrid) {
    Mesh mesh;
    ASSERT_TRUE(evaluateMesh(ParameterValues(), 0, mesh));
    EXPECT_EQ(mesh.getNumVerts(), 16641);
    EXPECT_EQ(mesh.getNumTVerts(), 16641);
    EXPECT_EQ(mesh.getNumFaces(), 33024);
}

#if defined(PELAGON_FAULT_INJECTION)
TEST(EvaluateMesh, ExhaustedMemoryIsReportedWithAnEmptyMesh) {
    // Every allocation of an evaluation in turn, until one evaluation gets all.
    int failures = 0;
    for (int failAt = 0; failAt < 16; ++failAt) {
        SCOPED_TRACE(failAt);
        Mesh mesh;
        mesh.setNumVerts(5);  // an old mesh, which a failure must not leave behind
        static int remaining;
        remaining = failAt;
        SetAllocationFailureHook([](std::size_t) { return remaining-- == 0; });
        bool built = evaluateMesh(ParameterValues(), 0, mesh);
        SetAllocationFailureHook(nullptr);
        if (built) {
            EXPECT_EQ(mesh.getNumVerts(), 16641);
            break;
        }
        ++failures;
        EXPECT_EQ(mesh.getNumVerts(), 0);
        EXPECT_EQ(mesh.getNumTVerts(), 0);
        EXPECT_EQ(mesh.getNumFaces(), 0);
    }
    EXPECT_GE(failures, 6);  // at least the mesh and the surface arrays
}
#endif
