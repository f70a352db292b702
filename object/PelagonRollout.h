// The "Geometric Properties" rollout: one edit box and spinner per parameter of
// the block, and the names the object gives its parameters.
#pragma once

#include "sdk/ParamMap.h"

// Row descriptors of the rollout, one per block parameter in index order. Built
// once when the module is loaded, right after the class descriptor.
extern ParamUIDesc paramUIDescs[9];

// The block's parameter names by index, then "numParameters".
extern const char* const parameterNames[10];
