// The Windows calls the module makes. On Windows they are the system's; elsewhere
// plugin/posix/WinApi.cpp stands in for them, answering LoadStringA from the
// module's own string table.
#pragma once

#include "sdk/SdkApi.h"

#if !defined(_WIN32)
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

int LoadStringA(HINSTANCE instance, unsigned id, char* buffer, int bufferMax);
BOOL DisableThreadLibraryCalls(HINSTANCE instance);
void InitCommonControls();
#endif
