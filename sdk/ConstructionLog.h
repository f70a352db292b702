// The order in which SDK base parts were constructed since the process started
// ("ClassDesc2", "ParamUIDesc 0", ..., and whatever a host records itself, such
// as "DllMain"), so a host can check a module's static initialisation.
#pragma once

#include "sdk/SdkApi.h"

SDKAPI void RecordConstruction(const char* what);
SDKAPI int ConstructionLogSize();
// Entry i, or null when i is out of range.
SDKAPI const char* ConstructionLogEntry(int i);
