// The "Geometric Properties" rollout: one edit box and spinner per parameter of
// the block, and the names the object gives its parameters.
#pragma once

#include "sdk/ParamMap.h"
#include "wave/PelagonParameters.h"

// Row descriptors of the rollout, one per block parameter in index order. Built
// once when the module is loaded, right after the class descriptor.
extern ParamUIDesc paramUIDescs[pelagon::PelagonParameters::kParameterCount];

// The block's parameter names by index, then "numParameters".
extern const char* const parameterNames[pelagon::PelagonParameters::kParameterCount + 1];

namespace pelagon {

// The rollout over block (which may be null).
IParamMap* CreateRollout(Interface* ip, IParamBlock* block);

// The name of block parameter index, "numParameters" for kParameterCount, null
// otherwise.
const char* ParameterName(int index);

}  // namespace pelagon
