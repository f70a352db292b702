/*
 * Keeps the module's instance handle and loads texts through it, so strings are available only
 * after SetPluginInstance.
 */
#include "plugin/PluginStrings.h"

#include "plugin/WinApi.h"

namespace {
HINSTANCE moduleInstance = nullptr;
char stringBuffer[256];
}  // namespace

HINSTANCE PluginInstance() { return moduleInstance; }
void SetPluginInstance(HINSTANCE instance) { moduleInstance = instance; }

// Every call reuses the one buffer, so a text must be copied before the next load.
char* LoadPluginString(int id) {
    if (!moduleInstance) return nullptr;
    int copied = LoadStringA(moduleInstance, static_cast<unsigned>(id), stringBuffer, sizeof stringBuffer);
    return copied > 0 ? stringBuffer : nullptr;
}
