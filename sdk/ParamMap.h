// The classic parameter map: a rollout whose rows each bind one block parameter
// to an edit box and a spinner.
//
// This headless map keeps, for every row, the value its spinner shows. It can be
// driven as the rollout would be: SetSpinnerValue clamps to the row's limits
// (rounding for integer rows) and writes the block at the interface's current
// time; Invalidate reads every row back from the block.
#pragma once

#include "sdk/Interface.h"
#include "sdk/ParamBlock.h"
#include "sdk/SdkApi.h"

// How a row's spinner edits its value.
enum EditSpinnerType {
    EDITTYPE_INT = 0,
    EDITTYPE_FLOAT = 1,
    EDITTYPE_UNIVERSE = 2,      // float in world units, may be negative
    EDITTYPE_POS_INT = 3,       // non-negative integer
    EDITTYPE_POS_FLOAT = 4,     // non-negative float
    EDITTYPE_POS_UNIVERSE = 5,
    EDITTYPE_TIME = 6,
};

// The dimension (unit) of a parameter.
class SDKAPI ParamDimension {
public:
    virtual ~ParamDimension();
    virtual float Convert(float value) { return value; }
    virtual float UnConvert(float value) { return value; }
};
SDKAPI extern ParamDimension* defaultDim;

class SDKAPI ParamUIDesc {
public:
    // An edit box with a spinner.
    ParamUIDesc(int index, EditSpinnerType spinType, int idEdit, int idSpin, float lowLim,
                float highLim, float scale, ParamDimension* dim = defaultDim);

    int pbIndex;
    EditSpinnerType spinType;
    int idEdit;
    int idSpin;
    float lowLim;
    float highLim;
    float scale;
    ParamDimension* dim;
};

class SDKAPI IParamMap {
public:
    virtual ~IParamMap();
    // Shows the block's current values.
    virtual void Invalidate() = 0;
    virtual void SetParamBlock(IParamArray* pa) = 0;
    virtual IParamArray* GetParamBlock() = 0;

    // What the rollout was made from.
    virtual int NumRows() = 0;
    virtual const ParamUIDesc& Row(int row) = 0;
    virtual int DialogId() = 0;
    virtual const char* Title() = 0;
    virtual DWORD Flags() = 0;
    virtual HINSTANCE Instance() = 0;

    // Drives a spinner (found by its control id) as the user would: the value is
    // clamped to the row's limits and written to the block. FALSE for an unknown
    // control or a map without a block.
    virtual BOOL SetSpinnerValue(int idSpin, float value) = 0;
    // The value the spinner shows; 0 for an unknown control.
    virtual float GetSpinnerValue(int idSpin) = 0;
};

// Creates the rollout. dlgTemplate is MAKEINTRESOURCE(dialog id). Null when ip
// is null, count is not positive or desc is null.
SDKAPI IParamMap* CreateCPParamMap(ParamUIDesc* desc, int count, IParamArray* pa, Interface* ip,
                                   HINSTANCE hInst, char* dlgTemplate, char* title, DWORD flags);
SDKAPI void DestroyCPParamMap(IParamMap* m);
// Maps created and not yet destroyed, oldest first: the rollouts the host shows.
SDKAPI int LiveParamMaps();
SDKAPI IParamMap* LiveParamMapAt(int i);
