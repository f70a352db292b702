// The fields the program takes from the plug-in's mesh against the engine's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/bake/EngineFields.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"
#include "tools/surface/SurfacePass.h"

using namespace pelagon::surface;
using namespace pelagon::testing;
using pelagon::cli::ParameterValues;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Heights are the mesh's y to the bit. A horizontal displacement D comes back
// from x = fl(D + i * cellSize) as fl(x - i * cellSize): off by the rounding of
// the mesh's own sum, at most one unit in the last place of the larger of x and
// D, and exact in column 0 (and row 0 for Z), where nothing was added.
TEST(SurfaceFields, FromThePluginMeshAgreeWithTheEngine) {
    struct Case {
        const char* what;
        void (*set)(ParameterValues&);
        TimeValue tick;
    };
    const Case cases[] = {
        {"default", [](ParameterValues&) {}, 0},
        {"16 cells, later", [](ParameterValues& v) { v.gridSubs = 4; }, 12345},
        {"2 cells", [](ParameterValues& v) { v.gridSubs = 1; }, 4800},
        {"negative chop, storm", [](ParameterValues& v) { v.chopSize = -900.0f; v.windSpeed = 1400.0f; }, 999},
        {"no height", [](ParameterValues& v) { v.waveHeight = 0.0f; v.gridSubs = 5; }, 480},
    };
    for (const Case& c : cases) {
        ParameterValues values;
        c.set(values);
        const EngineFields engine = engineFields(values, c.tick);
        const Mesh mesh = pluginMesh(values, c.tick);
        SurfaceFields fields;
        ASSERT_TRUE(fieldsFromMesh(mesh, fields)) << c.what;
        ASSERT_EQ(fields.n, engine.n) << c.what;
        EXPECT_EQ(fields.cellSize, 800.0f / float(engine.n)) << c.what;
        float worst = 0.0f;
        const int n = fields.n, w = n + 1;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const int g = i + j * n;
                const Point3& v = mesh.verts[i + j * w];
                ASSERT_TRUE(sameBits(fields.height(i, j), engine.height[g])) << c.what << " " << i << "," << j;
                const float boundX = ulpOf(std::max(std::fabs(v.x), std::fabs(engine.dx[g])));
                const float boundZ = ulpOf(std::max(std::fabs(v.z), std::fabs(engine.dz[g])));
                ASSERT_LE(std::fabs(fields.dx(i, j) - engine.dx[g]), boundX) << c.what << " " << i << "," << j;
                ASSERT_LE(std::fabs(fields.dz(i, j) - engine.dz[g]), boundZ) << c.what << " " << i << "," << j;
                // (-0 + 0 is +0: equal values, not always equal bits.)
                if (i == 0) {
                    ASSERT_EQ(fields.dx(i, j), engine.dx[g]) << c.what << " row " << j;
                }
                if (j == 0) {
                    ASSERT_EQ(fields.dz(i, j), engine.dz[g]) << c.what << " column " << i;
                }
                worst = std::max(worst, std::fabs(fields.dx(i, j) - engine.dx[g]));
            }
        }
        // On the 800-unit patch the coordinates stay below 1024: 6.1e-5 at most.
        EXPECT_LE(worst, 6.103515625e-05f) << c.what;
    }
}

// No chop: the vertices lie on the grid and the displacement comes back as
// exactly zero everywhere.
TEST(SurfaceFields, NoChopGivesExactlyZeroDisplacement) {
    ParameterValues values;
    values.chopSize = 0.0f;
    values.gridSubs = 5;
    SurfaceFields fields;
    ASSERT_TRUE(fieldsFromMesh(pluginMesh(values, 777), fields));
    for (int j = 0; j < fields.n; ++j)
        for (int i = 0; i < fields.n; ++i) {
            ASSERT_EQ(fields.dx(i, j), 0.0f);
            ASSERT_EQ(fields.dz(i, j), 0.0f);
        }
}

TEST(SurfaceFields, OnlyOceanGridsAreRead) {
    struct Case {
        int vertices;
        int n;
    };
    for (Case c : {Case{9, 2}, Case{25, 4}, Case{16641, 128}, Case{4, 0}, Case{16, 0}, Case{10, 0}, Case{0, 0}}) {
        Mesh mesh;
        mesh.setNumVerts(c.vertices);
        EXPECT_EQ(gridOfMesh(mesh), c.n) << c.vertices << " vertices";
        SurfaceFields fields;
        EXPECT_EQ(fieldsFromMesh(mesh, fields), c.n != 0) << c.vertices << " vertices";
    }
}

// The one pass over the mesh gives the bits of the fields and maps taken in two,
// on grids down to the smallest, where every row wraps; meshes of other shapes
// are refused the same way.
TEST(SurfaceFields, OnePassGivesTheBitsOfTwo) {
    for (int subs : {1, 2, 6}) {
        ParameterValues values;
        values.gridSubs = subs;
        const Mesh mesh = pluginMesh(values, 1234);
        const FoamSettings foam{0.7, 1.5};
        SurfaceFields twoFields, oneFields;
        SurfaceMaps twoMaps, oneMaps;
        ASSERT_TRUE(fieldsFromMesh(mesh, twoFields));
        computeMaps(twoFields, foam, twoMaps);
        ASSERT_TRUE(surfaceFromMesh(mesh, foam, oneFields, oneMaps));
        auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
        };
        EXPECT_TRUE(same(oneFields.displacement, twoFields.displacement)) << subs;
        EXPECT_TRUE(same(oneMaps.normal, twoMaps.normal)) << subs;
        EXPECT_TRUE(same(oneMaps.jacobian, twoMaps.jacobian)) << subs;
        EXPECT_TRUE(same(oneMaps.foam, twoMaps.foam)) << subs;
    }
    Mesh notAGrid;
    notAGrid.setNumVerts(10);
    SurfaceFields fields;
    SurfaceMaps maps;
    EXPECT_FALSE(surfaceFromMesh(notAGrid, FoamSettings{}, fields, maps));
}
