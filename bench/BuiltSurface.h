// A surface built once for an N x N grid, with its block and mesh, as the host
// object holds them.
#pragma once

#include <memory>

#include "sdk/Mesh.h"
#include "sdk/ParamBlock.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

namespace pelagon::bench {

// Block index of gridSubs.
constexpr int kGridSubsIndex = 7;
// One frame at 30 frames per second, in ticks.
constexpr TimeValue kFrameTicks = 160;

struct BlockDeleter {
    void operator()(IParamBlock* block) const {
        if (block) block->DeleteThis();
    }
};

inline int log2Of(int n) {
    int k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

struct BuiltSurface {
    explicit BuiltSurface(int n) : block(PelagonParameters().CreateBlock()) {
        block->SetValue(kGridSubsIndex, 0, log2Of(n));
        ok = surface.BuildMesh(0, block.get(), mesh);
    }
    bool frame(TimeValue t) { return surface.BuildMesh(t, block.get(), mesh); }

    std::unique_ptr<IParamBlock, BlockDeleter> block;
    PelagonSurface surface;
    Mesh mesh;
    bool ok = false;
};

}  // namespace pelagon::bench
