// What the object needs of the plug-in module it is linked into: the host
// release the build is for, the order of the module's static initialisation,
// the ids of the module's strings and of the rollout page and its controls, and
// the module instance with the string loader. plugin/ provides all of it: its
// resource script compiles the page, the string table and the version resource
// from these ids, and it defines PluginInstance and LoadPluginString. The
// resource script includes this header too, so only the two prototypes at the
// end are C++.
#pragma once

// The host release, chosen at compile time: PELAGON_HOST_RELEASE 9 (the 64-bit
// release-9 build and the Linux module) or 6 (the 32-bit release-6 build).
// Everything that differs between them reads this.
#ifndef PELAGON_HOST_RELEASE
#  define PELAGON_HOST_RELEASE 9
#endif

#if PELAGON_HOST_RELEASE != 9 && PELAGON_HOST_RELEASE != 6
#  error "PELAGON_HOST_RELEASE must be 9 or 6"
#endif

// The order of the module's static initialisation: the class descriptor first,
// then the rollout's row table, whatever order the objects are linked in.
#if defined(__GNUC__)
#  define PELAGON_INIT_ORDER(priority) __attribute__((init_priority(priority)))
#else
#  define PELAGON_INIT_ORDER(priority)
#endif

#define PELAGON_INIT_DESCRIPTOR 1000
#define PELAGON_INIT_ROLLOUT 1001

// String table.
#define IDS_LIBDESCRIPTION 1
#define IDS_CATEGORY 2
#define IDS_CLASS_NAME 3

// The rollout page.
#define IDD_PANEL 102

// Edit boxes and spinners of the rollout, by parameter.
#define IDC_WAVEHEIGHT_EDIT 20
#define IDC_WAVEHEIGHT_SPIN 19
#define IDC_CHOPSIZE_EDIT 21
#define IDC_CHOPSIZE_SPIN 22
#define IDC_SMALLWAVELENGTH_EDIT 23
#define IDC_SMALLWAVELENGTH_SPIN 24
#define IDC_WINDSPEED_EDIT 25
#define IDC_WINDSPEED_SPIN 26
#define IDC_TIMESCALE_EDIT 27
#define IDC_SEED_EDIT 28
#define IDC_SEED_SPIN 29
#define IDC_TIMESCALE_SPIN 30
#define IDC_LOOPTIME_EDIT 31
#define IDC_LOOPTIME_SPIN 32
#define IDC_GRIDSUBS_EDIT 33
#define IDC_GRIDSUBS_SPIN 34
#define IDC_PHILIPSA_EDIT 35
#define IDC_PHILIPSA_SPIN 36

#ifndef RC_INVOKED
#  include "sdk/SdkApi.h"

// The module instance recorded by the entry routine; null before it runs.
HINSTANCE PluginInstance();

// Loads string-table entry id into the module's shared 256-character buffer and
// returns the buffer, or null when the module instance is not known yet or the
// entry is missing or empty. Every load overwrites the buffer: a text is valid
// until the next load.
char* LoadPluginString(int id);
#endif
