// The engine's own fields for a set of parameters, computed by the engine in
// this process (not through the plug-in), for comparing what the program
// derives from the plug-in's mesh.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sdk/Mesh.h"
#include "tools/ocean/OceanSession.h"
#include "tools/ocean/ParameterValues.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

namespace pelagon::testing {

// chop * Re dispX, height * Re hTilde, chop * Re dispZ per cell, as the engine
// forms the vertices from them, and its vertices.
struct EngineFields {
    int n = 0;
    std::vector<float> dx, height, dz;
    Mesh mesh;
};

inline EngineFields engineFields(const cli::ParameterValues& v, TimeValue t) {
    IParamBlock* block = PelagonParameters().CreateBlock();
    cli::writeParameters(v, block);
    EngineFields f;
    PelagonSurface surface;
    EXPECT_TRUE(surface.BuildMesh(t, block, f.mesh));
    block->DeleteMe();
    const SurfaceView state = surface.view();
    f.n = state.currentGridSize();
    const float chop = state.storedSettings().chopSize, height = state.storedSettings().waveHeight;
    for (int g = 0; g < f.n * f.n; ++g) {
        f.dx.push_back(chop * state.dispX()[g].re);
        f.height.push_back(height * state.hTilde()[g].re);
        f.dz.push_back(chop * state.dispZ()[g].re);
    }
    return f;
}

// The plug-in's mesh through the host, as the program gets it.
inline Mesh pluginMesh(const cli::ParameterValues& v, TimeValue t) {
    cli::OceanSession session;
    std::string error;
    EXPECT_TRUE(session.open(PELAGON_TEST_PLUGIN, error)) << error;
    SimpleObject* ocean = session.create(v, {}, error);
    EXPECT_NE(ocean, nullptr) << error;
    const Mesh* mesh = ocean ? session.evaluate(ocean, t, error) : nullptr;
    EXPECT_NE(mesh, nullptr);
    return mesh ? *mesh : Mesh();
}

// One unit in the last place of |v|: the rounding step of a float that size.
inline float ulpOf(float v) {
    const float a = std::fabs(v);
    return std::nextafter(a, INFINITY) - a;
}

}  // namespace pelagon::testing
