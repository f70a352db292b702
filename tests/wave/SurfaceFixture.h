// A parameter block, a surface and a mesh, as the host object will hold them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sdk/Mesh.h"
#include "sdk/ParamBlock.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

namespace pelagon::testing {

// Block indices.
enum Param {
    // These values must match the ids in the record's descriptor table, since the tests address
    // the block by them. kSeed and kGridSubs are integers, the others floats.
    kWaveHeight = 0,
    kChopSize = 1,
    kSmallWaveLength = 2,
    kWindSpeed = 3,
    kSeed = 4,
    kTimeScale = 5,
    kLoopTime = 6,
    kGridSubs = 7,
    kPhilipsA = 8,
};

constexpr TimeValue kTicksPerSecond = 4800;

// The block is released through its own DeleteThis, not by delete.
struct BlockDeleter {
    void operator()(IParamBlock* block) const {
        if (block) block->DeleteThis();
    }
};
using BlockPtr = std::unique_ptr<IParamBlock, BlockDeleter>;

inline BlockPtr makeBlock() { return BlockPtr(PelagonParameters().CreateBlock()); }

// Unlike ==, this tells 0.0 from -0.0 and accepts identical NaNs.
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Vertices and texture vertices equal to the bit.
inline ::testing::AssertionResult sameSurface(const Mesh& a, const Mesh& b) {
    // Checked first so that the comparisons below cannot read past the shorter array. Faces are
    // not compared here.
    if (a.getNumVerts() != b.getNumVerts() || a.getNumTVerts() != b.getNumTVerts()) {
        return ::testing::AssertionFailure() << "counts differ";
    }
    if (std::memcmp(a.verts, b.verts, sizeof(Point3) * static_cast<std::size_t>(a.getNumVerts())) != 0) {
        return ::testing::AssertionFailure() << "vertices differ";
    }
    if (std::memcmp(a.tVerts, b.tVerts, sizeof(UVVert) * static_cast<std::size_t>(a.getNumTVerts())) != 0) {
        return ::testing::AssertionFailure() << "texture vertices differ";
    }
    return ::testing::AssertionSuccess();
}

class SurfaceTest : public ::testing::Test {
protected:
    // The argument's type picks the overload, so float parameters need float literals such as
    // 0.0f.
    void set(int index, float value) { block->SetValue(index, 0, value); }
    void set(int index, int value) { block->SetValue(index, 0, value); }
    bool build(TimeValue t = 0) { return surface.BuildMesh(t, block.get(), mesh); }

    int n() const { return state.currentGridSize(); }
    // Rows hold n + 1 vertices: for n = 2, vertex (1, 2) is 1 + 2 * 3 = 7.
    const Point3& vertex(int p, int q) const { return mesh.verts[p + q * (n() + 1)]; }

    BlockPtr block = makeBlock();
    // Must stay declared before state, which is initialised from it.
    PelagonSurface surface;
    const SurfaceView state = surface.view();  // always the surface's current state
    Mesh mesh;
};

}  // namespace pelagon::testing
