// Whole evaluations through BuildMesh on lanes (every lane set, and the
// portable lanes handed to the surface) against the literal reference:
// vertices, texture vertices and all six surface arrays equal to the byte, for
// every grid from 2 x 2 up to 1024 x 1024 and a range of settings and times
// (negative, beyond 2^24 ticks, a loop period apart), across full rebuilds,
// evolve-only frames and spectrum refreshes.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LaneTesting.h"
#include "tests/wave/SurfaceFixture.h"
#include "wave/SurfaceProbe.h"

namespace pelagon::testing {
namespace {

struct Setting {
    int index;
    float value;
    bool integer = false;  // seed is an integer parameter
};

struct SurfaceCase {
    const char* name;
    std::vector<Setting> settings;
    std::vector<TimeValue> times;
    int largestGridSubs;
};

void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.name; }

// An object as the host holds it: block, surface and mesh.
struct Ocean {
    explicit Ocean(const std::vector<Setting>& settings, int gridSubs) {
        for (const Setting& s : settings) {
            if (s.integer) {
                block->SetValue(s.index, 0, static_cast<int>(s.value));
            } else {
                block->SetValue(s.index, 0, s.value);
            }
        }
        block->SetValue(kGridSubs, 0, gridSubs);
    }
    bool build(TimeValue t) { return surface.BuildMesh(t, block.get(), mesh); }

    BlockPtr block = makeBlock();
    PelagonSurface surface;
    Mesh mesh;
};

::testing::AssertionResult sameOcean(const Ocean& want, const Ocean& got) {
    const SurfaceView a = want.surface.view();
    const SurfaceView b = got.surface.view();
    const std::size_t n = static_cast<std::size_t>(a.currentGridSize());
    const std::size_t cells = n * n;
    const std::size_t points = 3 * (n + 1) * (n + 1);
    if (b.currentGridSize() != a.currentGridSize()) return ::testing::AssertionFailure() << "grid sizes differ";
    if (got.mesh.getNumVerts() != want.mesh.getNumVerts() || got.mesh.getNumFaces() != want.mesh.getNumFaces()) {
        return ::testing::AssertionFailure() << "mesh counts differ";
    }
    for (auto result : {sameFloats("vertices", want.mesh.verts, got.mesh.verts, points),
                        sameFloats("texture vertices", want.mesh.tVerts, got.mesh.tVerts, points),
                        sameFloats("h0", a.h0(), b.h0(), 2 * cells), sameFloats("kLength", a.kLength(), b.kLength(), cells),
                        sameFloats("omega", a.omega(), b.omega(), cells),
                        sameFloats("hTilde", a.hTilde(), b.hTilde(), 2 * cells),
                        sameFloats("dispX", a.dispX(), b.dispX(), 2 * cells),
                        sameFloats("dispZ", a.dispZ(), b.dispZ(), 2 * cells)}) {
        if (!result) return result;
    }
    return ::testing::AssertionSuccess();
}

class LaneSurface : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(LaneSurface, EvaluatesLikeTheReference) {
    const SurfaceCase& c = GetParam();
    const std::vector<LaneRow> rows = runnableLaneRows();

    for (int gridSubs = 1; gridSubs <= c.largestGridSubs; ++gridSubs) {
        Ocean want(c.settings, gridSubs);
        std::vector<std::unique_ptr<Ocean>> got;
        for (std::size_t k = 0; k < rows.size(); ++k) got.push_back(std::make_unique<Ocean>(c.settings, gridSubs));

        // Each time in turn (the first a full rebuild, then evolve-only frames),
        // and last a spectrum refresh through a new seed.
        std::vector<TimeValue> times = c.times;
        times.push_back(times.back());
        for (std::size_t step = 0; step < times.size(); ++step) {
            const bool refresh = step + 1 == times.size();
            if (refresh) {
                want.block->SetValue(kSeed, 0, 4242);
                for (auto& o : got) o->block->SetValue(kSeed, 0, 4242);
            }
            {
                ForcedKernels reference(KernelSet::Reference);
                ASSERT_TRUE(want.build(times[step]));
            }
            for (std::size_t k = 0; k < rows.size(); ++k) {
                RowOnSurface lanes(rows[k], got[k]->surface);
                ASSERT_TRUE(lanes.ok());
                ASSERT_TRUE(got[k]->build(times[step]));
                EXPECT_TRUE(sameOcean(want, *got[k])) << rows[k].name << ", grid " << (1 << gridSubs) << ", t "
                                                     << times[step] << (refresh ? " after a new seed" : "");
            }
        }
        for (const auto& o : got) {
            EXPECT_EQ(o->surface.view().counters().fullRebuilds, 1);
            EXPECT_EQ(o->surface.view().counters().spectrumRefreshes, 1);
        }
    }
    SKIP_UNLESS_EVERY_LANE_ROW_RAN();
}

// The evolution shares a phase factor between cells whose omegas are equal to
// the bit: i and N-i of a row, and (i, j) and (j, i) of the 64 x 64 corner,
// whichever of rows i and j comes first (from 1024 on, the rows come in the
// order of the bands they go to). Omegas made to differ (as a caller may write
// the arrays) must not be shared.
TEST(LaneSurfaceArrays, SharesPhaseFactorsOnlyBetweenEqualOmegas) {
    const std::vector<LaneRow> rows = runnableLaneRows();
    for (int gridSubs : {3, 7, 8, 10}) {
        const int n = 1 << gridSubs;
        auto perturb = [n](SurfaceProbe s) {
            const int cells[][2] = {{3, 5}, {5, 3}, {n / 2 - 1, 1}, {1, n / 2 - 1}, {7 % n, 2}, {n - 7 % n, 2}, {2, 1}};
            for (int k = 0; k < 7; k += 2) {
                float& w = s.omega()[cells[k][0] + cells[k][1] * n];
                w = w * 1.5f + 0.25f;  // its partner keeps its own
            }
        };
        Ocean want({}, gridSubs);
        {
            ForcedKernels reference(KernelSet::Reference);
            ASSERT_TRUE(want.build(0));
            perturb(SurfaceProbe(want.surface));
            SurfaceProbe(want.surface).evolve(2.75f, want.mesh);
        }
        for (const LaneRow& row : rows) {
            Ocean got({}, gridSubs);
            RowOnSurface lanes(row, got.surface);
            ASSERT_TRUE(got.build(0));
            perturb(SurfaceProbe(got.surface));
            SurfaceProbe(got.surface).evolve(2.75f, got.mesh);
            EXPECT_TRUE(sameOcean(want, got)) << row.name << ", grid " << n;
        }
    }
    SKIP_UNLESS_EVERY_LANE_ROW_RAN();
}

const TimeValue kBeyondFloatTicks = (1 << 24) + 4321;  // float(t) is no longer t itself

const SurfaceCase kCases[] = {
    {"Defaults", {}, {0, 4800, -7777, kBeyondFloatTicks, 123456789}, 10},
    {"LoopedTwoAndAHalfSeconds", {{kLoopTime, 2.5f}}, {3000, 3000 + 12000, -9000}, 9},
    {"NegativeLoop", {{kLoopTime, -1.5f}}, {0, 9999}, 8},
    {"LoopShorterThanEveryWave", {{kLoopTime, 0.01f}}, {777, 4800}, 6},
    {"Calm", {{kWindSpeed, 0.0f}}, {4800, 9600}, 8},
    {"Breeze", {{kWindSpeed, 1e-3f}}, {4800}, 6},
    {"GaleWithoutDamping", {{kWindSpeed, 5000.0f}, {kSmallWaveLength, 0.0f}}, {-48000, 96000}, 9},
    {"LongDamping", {{kSmallWaveLength, 40.0f}}, {2400}, 8},
    {"NoChopHeightReversed", {{kChopSize, 0.0f}, {kWaveHeight, -3.5f}}, {4800, 1}, 8},
    {"TimeRunningBackwards", {{kTimeScale, -2.0f}, {kChopSize, -250.0f}}, {4800, kBeyondFloatTicks}, 8},
    {"TimeStopped", {{kTimeScale, 0.0f}}, {4800, 999999}, 6},
    {"NoSpectrum", {{kPhilipsA, 0.0f}}, {4800}, 5},
    {"SeedZero", {{kSeed, 0.0f, true}}, {160}, 7},
    {"SeedOne", {{kSeed, 1.0f, true}}, {160}, 7},
};

INSTANTIATE_TEST_SUITE_P(Settings, LaneSurface, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SurfaceCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pelagon::testing
