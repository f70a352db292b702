// Basic types of the stand-in host SDK, and the export macro of its shared library.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#  if defined(PELAGON_SDK_BUILD)
#    define SDKAPI __declspec(dllexport)
#  else
#    define SDKAPI __declspec(dllimport)
#  endif
#else
#  define SDKAPI __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
// The Windows types the host SDK's interfaces use.
typedef int BOOL;
typedef std::uint32_t DWORD;
typedef unsigned long ULONG;
typedef void* HINSTANCE;
typedef void* HWND;
#  ifndef TRUE
#    define TRUE 1
#  endif
#  ifndef FALSE
#    define FALSE 0
#  endif
#  define MAKEINTRESOURCE(id) (reinterpret_cast<char*>(static_cast<std::uintptr_t>(static_cast<unsigned short>(id))))
#  define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
#endif

// Host time: signed 32-bit ticks.
typedef int TimeValue;
constexpr int TIME_TICKSPERSEC = 4800;
constexpr TimeValue TIME_NegInfinity = static_cast<TimeValue>(-2147483647 - 1);
constexpr TimeValue TIME_PosInfinity = static_cast<TimeValue>(2147483647);
