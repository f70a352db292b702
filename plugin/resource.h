// Resource identifiers of the plug-in module: strings, the rollout dialog and its
// controls. Shared by the resource script and the code.
#pragma once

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
