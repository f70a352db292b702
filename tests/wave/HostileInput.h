// Blocks no rollout would produce, shared by the engine's and the host's sweeps:
// hostile values for every float parameter, seeds and times at the integer
// extremes, grid exponents far outside 1...14, and the checks every mesh made
// from them must pass.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sdk/FaultInjection.h"
#include "sdk/Mesh.h"
#include "sdk/ParamBlock.h"

namespace pelagon::hostile {

// Block indices of the seven float parameters.
struct FloatParameter {
    int index;
    const char* name;
};
inline const FloatParameter kFloatParameters[] = {
    {0, "waveHeight"}, {1, "chopSize"}, {2, "smallWaveLength"}, {3, "windSpeed"},
    {5, "timeScale"},  {6, "loopTime"}, {8, "philipsA"},
};
constexpr int kSeedIndex = 4;
constexpr int kGridSubsIndex = 7;

struct HostileFloat {
    float value;
    const char* name;
};
inline const HostileFloat kHostileFloats[] = {
    {std::numeric_limits<float>::quiet_NaN(), "nan"},
    {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
    {std::numeric_limits<float>::infinity(), "inf"},
    {-std::numeric_limits<float>::infinity(), "-inf"},
    {std::numeric_limits<float>::max(), "max"},
    {-std::numeric_limits<float>::max(), "-max"},
    {1e38f, "1e38"},
    {-1e38f, "-1e38"},
    {0.0f, "0"},
    {-0.0f, "-0"},
    {std::numeric_limits<float>::denorm_min(), "denorm_min"},
    {-std::numeric_limits<float>::denorm_min(), "-denorm_min"},
    {1e-40f, "1e-40"},
    {std::numeric_limits<float>::min(), "min_normal"},
    {-1.0f, "-1"},
    {-1000.0f, "-1000"},
};

inline const int kHostileSeeds[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};

// Times: the tick extremes, around zero, and around 2^24, where float(t) rounds.
inline const TimeValue kHostileTimes[] = {TIME_NegInfinity, TIME_NegInfinity + 1, -4800, -1, 0, 1,
                                          16777217, TIME_PosInfinity - 1, TIME_PosInfinity};

// Grid exponents as a script may write them: every value from -1 to 100, and the
// integer extremes. The engine clamps them to 1...14.
inline std::vector<int> hostileGridSubs() {
    std::vector<int> values = {INT_MIN, INT_MIN + 1, -1000};
    for (int g = -1; g <= 100; ++g) values.push_back(g);
    values.insert(values.end(), {1000, INT_MAX - 1, INT_MAX});
    return values;
}

// N for a grid exponent, after the engine's clamp.
inline int clampedGridSize(long long gridSubs) {
    const long long g = gridSubs < 1 ? 1 : (gridSubs > 14 ? 14 : gridSubs);
    return 1 << g;
}

inline long long faceCount(int n) { return 2LL * n * (n + 1); }
inline long long vertexCount(int n) { return static_cast<long long>(n + 1) * (n + 1); }

// What a mesh made from a hostile value shows, coordinate by coordinate.
enum class Outcome {
    Finite,            // every coordinate finite
    HeightsNonFinite,  // every Y NaN or infinite; X and Z finite
    ChopNonFinite,     // every X and Z NaN or infinite; Y finite
    AllNaN,            // every coordinate NaN
};

inline const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Finite: return "finite";
    case Outcome::HeightsNonFinite: return "non-finite heights";
    case Outcome::ChopNonFinite: return "non-finite X and Z";
    case Outcome::AllNaN: return "NaN everywhere";
    }
    return "?";
}

// What a non-finite value of one float parameter gives (the arithmetic as it
// stands, documented in the README under "Hostile input"): a NaN or an infinite
// wave height makes every height non-finite, a non-finite chop size every
// horizontal position; any NaN in a spectral input, and an infinite time scale,
// loop time or Phillips constant, leaves NaN in every coordinate. An infinite
// small-wave length damps every wave to nothing and an infinite wind speed
// leaves only the last two factors of the spectrum: both give finite seas.
inline Outcome nonFiniteOutcome(int index, float value) {
    const bool nan = std::isnan(value);
    switch (index) {
    case 0: return Outcome::HeightsNonFinite;
    case 1: return Outcome::ChopNonFinite;
    case 2:
    case 3: return nan ? Outcome::AllNaN : Outcome::Finite;
    default: return Outcome::AllNaN;
    }
}

inline ::testing::AssertionResult hasOutcome(const Mesh& mesh, Outcome want) {
    auto finite = [](float v) { return std::isfinite(v); };
    for (int i = 0; i < mesh.getNumVerts(); ++i) {
        const Point3& v = mesh.verts[i];
        bool ok = true;
        switch (want) {
        case Outcome::Finite: ok = finite(v.x) && finite(v.y) && finite(v.z); break;
        case Outcome::HeightsNonFinite: ok = finite(v.x) && !finite(v.y) && finite(v.z); break;
        case Outcome::ChopNonFinite: ok = !finite(v.x) && finite(v.y) && !finite(v.z); break;
        case Outcome::AllNaN: ok = std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z); break;
        }
        if (!ok) {
            return ::testing::AssertionFailure() << "vertex " << i << " (" << v.x << ", " << v.y << ", " << v.z
                                                 << ") does not show " << outcomeName(want);
        }
    }
    return ::testing::AssertionSuccess();
}

// The mesh of an n x n grid, whatever the parameters: its counts, every face as
// the grid defines it, and every texture vertex (q/8, p/8, 0) exactly.
inline ::testing::AssertionResult isGridMesh(const Mesh& mesh, int n) {
    const long long w = n + 1;
    if (mesh.getNumFaces() != faceCount(n) || mesh.getNumVerts() != vertexCount(n) ||
        mesh.getNumTVerts() != vertexCount(n)) {
        return ::testing::AssertionFailure() << "counts " << mesh.getNumFaces() << " faces, " << mesh.getNumVerts()
                                             << " vertices, " << mesh.getNumTVerts() << " texture vertices for N = "
                                             << n;
    }
    if (!mesh.faces || !mesh.verts || !mesh.tVerts) return ::testing::AssertionFailure() << "a null array";
    long long f = 0;
    for (long long i = 0; i < n; ++i) {
        for (long long j = 0; j <= n; ++j, f += 2) {
            const long long p = j >= 1 ? i * w + j - 1 : i * w;
            const long long q = j >= 1 ? (i + 1) * w + j - 1 : (i + 1) * w;
            const long long r = i * w + j;
            const long long s = (i + 1) * w + j;
            const Face& a = mesh.faces[f];
            const Face& b = mesh.faces[f + 1];
            if (a.v[0] != p || a.v[1] != q || a.v[2] != (j >= 1 ? r : p) || b.v[0] != (j >= 1 ? r : p) ||
                b.v[1] != q || b.v[2] != (j >= 1 ? s : q) || a.flags != 16u || b.flags != 16u) {
                return ::testing::AssertionFailure() << "faces " << f << " and " << f + 1 << " differ from the grid's";
            }
        }
    }
    for (long long a = 0; a <= n; ++a) {
        for (long long b = 0; b <= n; ++b) {
            const UVVert& uv = mesh.tVerts[a + b * w];
            if (uv.x != static_cast<float>(b) * 0.125f || uv.y != static_cast<float>(a) * 0.125f || uv.z != 0.0f) {
                return ::testing::AssertionFailure() << "texture vertex " << a + b * w << " differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Vertices equal to the bit (NaNs included).
inline ::testing::AssertionResult sameVertices(const Mesh& a, const Mesh& b) {
    if (a.getNumVerts() != b.getNumVerts()) return ::testing::AssertionFailure() << "vertex counts differ";
    if (a.getNumVerts() > 0 &&
        std::memcmp(a.verts, b.verts, sizeof(Point3) * static_cast<std::size_t>(a.getNumVerts())) != 0) {
        return ::testing::AssertionFailure() << "vertices differ";
    }
    return ::testing::AssertionSuccess();
}

inline bool isEmpty(const Mesh& mesh) {
    return mesh.getNumFaces() == 0 && mesh.getNumVerts() == 0 && mesh.getNumTVerts() == 0 && !mesh.faces &&
           !mesh.verts && !mesh.tVerts;
}

#if defined(PELAGON_FAULT_INJECTION)
// While in scope, refuses every allocation above kCap bytes and remembers the
// size of the first one refused, so that grids too large to build in a test
// still show the sizes they ask for.
class LargeAllocationsRefused {
public:
    static constexpr std::size_t kCap = std::size_t(8) << 20;
    LargeAllocationsRefused() {
        firstRefused = 0;
        previous = SetAllocationFailureHook(&hook);
    }
    ~LargeAllocationsRefused() { SetAllocationFailureHook(previous); }
    LargeAllocationsRefused(const LargeAllocationsRefused&) = delete;
    LargeAllocationsRefused& operator=(const LargeAllocationsRefused&) = delete;

    static inline std::size_t firstRefused = 0;

private:
    static bool hook(std::size_t bytes) {
        if (bytes <= kCap) return false;
        if (firstRefused == 0) firstRefused = bytes;
        return true;
    }
    AllocationFailureHook previous = nullptr;
};

// Whether the grid of n cells a side is small enough to build under the cap.
inline bool buildsUnderCap(int n) {
    return static_cast<std::size_t>(faceCount(n)) * sizeof(Face) <= LargeAllocationsRefused::kCap;
}
#endif

}  // namespace pelagon::hostile
