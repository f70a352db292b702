// The host's assertion report and custom-control start-up.
#pragma once

#include "sdk/SdkApi.h"

// Reports a failed assertion at line of file. The stand-in host records it and
// prints it on standard error; it does not stop the program.
SDKAPI void assert1(int line, const char* file);
struct AssertionReport {
    int count;
    int line;
    const char* file;
};
// How many reports arrived, and the last one.
SDKAPI AssertionReport LastAssertion();

// Registers the host's custom controls for a plug-in module.
SDKAPI void InitCustomControls(HINSTANCE hInst);
SDKAPI int InitCustomControlsCalls();

// The order in which SDK base parts were constructed since the process started
// ("ClassDesc2", "ParamUIDesc 0", ..., and whatever a host records itself, such
// as "DllMain"), so a host can check a module's static initialisation.
SDKAPI void RecordConstruction(const char* what);
SDKAPI int ConstructionLogSize();
SDKAPI const char* ConstructionLogEntry(int i);
