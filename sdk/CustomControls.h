// The host's custom controls (the rollout pages' value fields and spinners) and
// their start-up by a plug-in module.
#pragma once

#include "sdk/SdkApi.h"

// Registers the host's custom controls for a plug-in module.
SDKAPI void InitCustomControls(HINSTANCE hInst);
// How many times InitCustomControls was called in this process.
SDKAPI int InitCustomControlsCalls();
