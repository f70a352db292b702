// The four functions by which the host recognises the module and finds its class,
// and the module's entry routine. C linkage; exported by name with ordinals 1-4.
#pragma once

#include "sdk/ClassDesc.h"
#include "sdk/PluginEntry.h"
#include "sdk/SdkApi.h"

#if defined(_WIN32)
#  define PELAGON_EXPORT __declspec(dllexport)
#else
#  define PELAGON_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Ordinal 1: the library description (string 1).
PELAGON_EXPORT const char* LibDescription();
// Ordinal 2: the number of classes, 1.
PELAGON_EXPORT int LibNumberClasses();
// Ordinal 3: the descriptor of class i; null for any i but 0.
PELAGON_EXPORT ClassDesc* LibClassDesc(int i);
// Ordinal 4: (host release << 16) | (API number << 8) | SDK revision.
PELAGON_EXPORT ULONG LibVersion();

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
#else
// Called by the loader (here: the stand-in host) with process attach after
// loading and process detach before unloading.
PELAGON_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);
#endif
}
