// The nine ocean parameters' values (OceanParameters.h) into a block, back out
// of one, and as text.
#pragma once

#include <string>

#include "sdk/Interval.h"
#include "tools/ocean/OceanParameters.h"

class IParamBlock;

namespace pelagon::cli {

// Sets the nine values at time 0 into a block of the ocean's layout, in block
// index order, as a script would: unclamped.
void writeParameters(const ParameterValues& values, IParamBlock* block);

// The nine values of a block of the ocean's layout at t, as the block holds
// them (gridSubs unclamped).
ParameterValues readParameters(IParamBlock* block, TimeValue t);

// The values as options that reproduce them exactly, for a file's header: each
// option and its value, in block index order, separated by spaces (each float
// in the shortest text that reads back to its bits).
std::string describeParameters(const ParameterValues& values);

}  // namespace pelagon::cli
