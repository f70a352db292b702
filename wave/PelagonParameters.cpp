/*
 * Moves a settings record into and out of a host parameter block, using one slot numbering for the
 * descriptor table, the writes and the reads. Creation ends by writing the record into the new
 * block; reading evaluates the slots at a given time and collects how long the result stays valid.
 * The grid size crosses as its base-2 exponent, and the patch extents never cross.
 */
#include "wave/PelagonParameters.h"

#include <cmath>

#include "sdk/Assert.h"

namespace pelagon {

// The last column repeats the row's index, which SetValue and GetValue below use as literals, so
// reordering rows means changing both.
const ParamBlockDescID PelagonParameters::paramDescs[kParameterCount] = {
    {TYPE_FLOAT, nullptr, TRUE, 0},   // waveHeight
    {TYPE_FLOAT, nullptr, TRUE, 1},   // chopSize
    {TYPE_FLOAT, nullptr, TRUE, 2},   // smallWaveLength
    {TYPE_FLOAT, nullptr, TRUE, 3},   // windSpeed
    {TYPE_INT, nullptr, FALSE, 4},    // seed
    {TYPE_FLOAT, nullptr, FALSE, 5},  // timeScale
    {TYPE_FLOAT, nullptr, FALSE, 6},  // loopTime
    {TYPE_INT, nullptr, FALSE, 7},    // gridSubs
    {TYPE_FLOAT, nullptr, FALSE, 8},  // philipsA
};

namespace {
constexpr int kBlockVersion = 1;
}  // namespace

IParamBlock* PelagonParameters::CreateBlock() const {
    // The host's signature takes a mutable table; it only reads it.
    IParamBlock* block =
        CreateParameterBlock(const_cast<ParamBlockDescID*>(paramDescs), kParameterCount, kBlockVersion);
#if PELAGON_HOST_RELEASE == 6
    // The release-6 build reports a block the host could not create.
    if (!block) assert1(166, "PelagonParameters");
#endif
    // A null block passes through here untouched and is returned as null.
    WriteBlock(block);
    return block;
}

void PelagonParameters::WriteBlock(IParamBlock* block) const {
    if (!block) return;
    const int gridSubs = static_cast<int>(std::log(static_cast<double>(gridSize)) / std::log(2.0));
    block->SetValue(0, 0, waveHeight);
    block->SetValue(1, 0, chopSize);
    block->SetValue(2, 0, smallWaveLength);
    block->SetValue(3, 0, windSpeed);
    block->SetValue(4, 0, seed);
    block->SetValue(5, 0, timeScale);
    block->SetValue(6, 0, loopTime);
    block->SetValue(7, 0, gridSubs);
    block->SetValue(8, 0, philipsA);
}

Interval& PelagonParameters::ReadBlock(Interval& valid, IParamBlock* block, TimeValue t) {
    // Starts at the widest interval because the reads narrow it; without a block nothing depends
    // on time.
    valid = FOREVER;
    if (!block) return valid;
    int gridSubs = 0;
    block->GetValue(0, t, waveHeight, valid);
    block->GetValue(1, t, chopSize, valid);
    block->GetValue(2, t, smallWaveLength, valid);
    block->GetValue(3, t, windSpeed, valid);
    block->GetValue(4, t, seed, valid);
    block->GetValue(5, t, timeScale, valid);
    block->GetValue(6, t, loopTime, valid);
    block->GetValue(7, t, gridSubs, valid);
    // Clamping precedes the shift: 20 becomes 14 and gives 16384, -3 becomes 1 and gives 2.
    if (gridSubs < kMinGridSubs) gridSubs = kMinGridSubs;
    if (gridSubs > kMaxGridSubs) gridSubs = kMaxGridSubs;
    gridSize = 1 << (gridSubs & 0x1F);
    block->GetValue(8, t, philipsA, valid);
    return valid;
}

}  // namespace pelagon
