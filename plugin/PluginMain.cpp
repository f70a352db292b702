#include "object/ModuleServices.h"
#include "plugin/PelagonClassDesc.h"
#include "plugin/PluginExports.h"
#include "plugin/PluginStrings.h"
#include "plugin/WinApi.h"
#include "sdk/CustomControls.h"

#if defined(_WIN32)
#  include <commctrl.h>
#endif

// LibVersion: (host release << 16) | (API number << 8) | SDK revision.
#if PELAGON_HOST_RELEASE == 9
#  define PELAGON_LIB_VERSION ((9000ul << 16) | (21ul << 8) | 0ul)
#else
#  define PELAGON_LIB_VERSION ((6000ul << 16) | (13ul << 8) | 0ul)
#endif

#if PELAGON_HOST_RELEASE == 6
namespace {
bool controlsInitialised = false;
}
#endif

extern "C" {

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
#else
BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
#endif
#if PELAGON_HOST_RELEASE == 9
    if (reason == DLL_PROCESS_ATTACH) {
        SetPluginInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
#else
    (void)reason;
    SetPluginInstance(instance);
    if (!controlsInitialised) {
        controlsInitialised = true;
        InitCustomControls(instance);
        InitCommonControls();
    }
#endif
    return TRUE;
}

const char* LibDescription() { return LoadPluginString(IDS_LIBDESCRIPTION); }

int LibNumberClasses() { return 1; }

ClassDesc* LibClassDesc(int i) { return i == 0 ? &pelagonClassDesc : nullptr; }

ULONG LibVersion() { return PELAGON_LIB_VERSION; }

}  // extern "C"
