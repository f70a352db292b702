// One complete set of wave settings, and its binding to the object's classic
// parameter block.
//
// The record holds the nine user parameters as evaluated at one time, the grid
// size derived from gridSubs, and two patch extents that no parameter sets. It is
// plain data, copied whole.
//
// Block layout (version 1, kParameterCount = 9 parameters, block id = index):
//   0 waveHeight  float  animatable      5 timeScale  float
//   1 chopSize    float  animatable      6 loopTime   float
//   2 smallWaveLength float animatable   7 gridSubs   int (log2 of gridSize)
//   3 windSpeed   float  animatable      8 philipsA   float
//   4 seed        int
//
// The rollout over the block and the parameters' names belong to the host
// object (object/PelagonRollout.h).
#pragma once

#include "sdk/Interval.h"
#include "sdk/ParamBlock.h"

namespace pelagon {

class PelagonParameters {
public:
    int seed = 220282;
    float waveHeight = 200.0f;
    float chopSize = 500.0f;
    float windSpeed = 1000.0f;
    float timeScale = 1.0f;
    float loopTime = 0.0f;            // seconds of host time; 0 = no looping
    float smallWaveLength = 0.01f;    // 0x3C23D70A
    int gridSize = 128;               // N = 2^gridSubs
    float patchSizeX = 800.0f;
    float patchSizeZ = 800.0f;
    float philipsA = 0.0008f;         // 0x3A51B717

    // gridSubs values outside this range are clamped by ReadBlock, so that no
    // mesh count or array size overflows.
    static constexpr int kMinGridSubs = 1;
    static constexpr int kMaxGridSubs = 14;

    // The number of parameters in the block, and of its descriptors.
    static constexpr int kParameterCount = 9;

    // The nine descriptors of the block, in index order. Constant, shared by all.
    static const ParamBlockDescID paramDescs[kParameterCount];

    // Creates a block from paramDescs (kParameterCount parameters, version 1) and
    // writes this record into it. Returns the block, or null when the host gives none.
    IParamBlock* CreateBlock() const;

    // Writes the nine values at time 0, in index order; gridSubs is written as
    // the truncated ln(gridSize)/ln(2) in double. A null block gets nothing.
    void WriteBlock(IParamBlock* block) const;

    // Sets valid to FOREVER, then reads the nine parameters at t in index order,
    // each narrowing valid, and returns valid. gridSize becomes 1 << gridSubs
    // with gridSubs clamped to [kMinGridSubs, kMaxGridSubs]; every other value is
    // taken as it stands. The patch extents are left untouched. With a null block
    // nothing is read and the record keeps its values.
    Interval& ReadBlock(Interval& valid, IParamBlock* block, TimeValue t);
};

}  // namespace pelagon
