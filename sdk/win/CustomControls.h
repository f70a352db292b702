// The host's custom controls on Windows, as the rollout pages use them: the
// window classes "CustEdit" (a value field) and "SpinnerControl" (its up and down
// arrows). InitCustomControls registers them.
#pragma once

#include "sdk/SdkApi.h"

#if defined(_WIN32)
// Registers both classes as global classes of the SDK's module, once per
// process. TRUE when both are registered (now or before).
BOOL RegisterCustomControlClasses();
#endif
