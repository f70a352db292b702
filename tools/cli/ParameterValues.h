// The nine ocean parameters as a subcommand collects them, in block index order,
// each starting at the parameter's default.
#pragma once

#include <string>

class IParamBlock;

namespace pelagon::cli {

struct ParameterValues {
    float waveHeight = 200.0f;      // 0
    float chopSize = 500.0f;        // 1
    float smallWaveLength = 0.01f;  // 2
    float windSpeed = 1000.0f;      // 3
    int seed = 220282;              // 4
    float timeScale = 1.0f;         // 5
    float loopTime = 0.0f;          // 6, seconds of host time; 0 = no looping
    int gridSubs = 7;               // 7, 2^gridSubs cells a side
    float philipsA = 0.0008f;       // 8
};

constexpr int kMinGridSubs = 1;
constexpr int kMaxGridSubs = 14;

// Sets the nine values at time 0 into a block of the ocean's layout (index i
// takes the value commented i above), as a script would: unclamped.
void writeParameters(const ParameterValues& values, IParamBlock* block);

// The values as options that reproduce them exactly, for a file's header:
// "--wave-height 200 --chop-size 500 ... --philips-a 0.0008" (each float in the
// shortest text that reads back to its bits).
std::string describeParameters(const ParameterValues& values);

}  // namespace pelagon::cli
