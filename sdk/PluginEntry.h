// What a host looks up in a plug-in module: the types of the four exports by
// which it recognises the module and finds its classes. A module defines them
// with C linkage and exports them by name, with ordinals 1-4.
#pragma once

#include "sdk/ClassDesc.h"
#include "sdk/SdkApi.h"

// Ordinal 1: the library description.
typedef const char* (*LibDescriptionFn)();
// Ordinal 2: the number of classes.
typedef int (*LibNumberClassesFn)();
// Ordinal 3: the descriptor of class i; null past the last.
typedef ClassDesc* (*LibClassDescFn)(int);
// Ordinal 4: (host release << 16) | (API number << 8) | SDK revision.
typedef ULONG (*LibVersionFn)();
