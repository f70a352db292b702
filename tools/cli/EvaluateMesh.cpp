/*
 * Copies the parameter values into a fresh block, builds the surface's mesh from it at the given
 * time and deletes the block again, all within one call that keeps no state.
 */
#include "tools/cli/EvaluateMesh.h"

#include "sdk/ParamBlock.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

namespace pelagon::cli {
namespace {

// Writes the values at time 0 in block index order, as a script sets them.
void writeValues(IParamBlock* block, const ParameterValues& v) {
    block->SetValue(0, 0, v.waveHeight);
    block->SetValue(1, 0, v.chopSize);
    block->SetValue(2, 0, v.smallWaveLength);
    block->SetValue(3, 0, v.windSpeed);
    block->SetValue(4, 0, v.seed);
    block->SetValue(5, 0, v.timeScale);
    block->SetValue(6, 0, v.loopTime);
    block->SetValue(7, 0, v.gridSubs);
    block->SetValue(8, 0, v.philipsA);
}

}  // namespace

bool evaluateMesh(const ParameterValues& values, TimeValue t, Mesh& mesh) {
    IParamBlock* block = PelagonParameters().CreateBlock();
    if (block == nullptr) {
        mesh.FreeAll();
        return false;
    }
    writeValues(block, values);
    PelagonSurface surface;
    bool built = surface.BuildMesh(t, block, mesh);
    block->DeleteMe();
    // Whatever a failed build left in the mesh is dropped, so a false result comes with an empty
    // mesh, as when no block could be made.
    if (!built) mesh.FreeAll();
    return built;
}

}  // namespace pelagon::cli
