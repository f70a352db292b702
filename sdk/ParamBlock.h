// The classic parameter block: a fixed list of typed parameters, each either a
// constant or, when animatable and keyed, a piecewise-linear track of keys.
//
// Animation follows the host's auto-key mode: while AnimateOn() is in force, a
// SetValue at time t on an animatable parameter sets a key at t (replacing a key
// already there). With animation off, SetValue on an unkeyed parameter sets its
// constant value, and on a keyed one moves every key by the same offset so the
// track keeps its shape (integers are never keyed). Between keys the value
// interpolates linearly; before the first key and after the last it holds.
//
// GetValue narrows the validity interval it is given: to the instant t strictly
// inside the key range, to the constant stretch before the first or after the
// last key, and not at all for an unkeyed parameter.
#pragma once

#include "sdk/Interval.h"
#include "sdk/Reference.h"
#include "sdk/SdkApi.h"

// Parameter types. This stand-in stores TYPE_FLOAT and TYPE_INT; a layout that
// asks for another type is refused by CreateParameterBlock.
enum ParamType {
    TYPE_FLOAT = 0,
    TYPE_INT = 1,
    TYPE_RGBA = 2,
    TYPE_POINT3 = 3,
    TYPE_BOOL = 4,
};

class UserType;

struct ParamBlockDescID {
    ParamType type;
    UserType* user;
    BOOL animatable;
    DWORD id;
};

class IParamBlock;

// The face of a block that parameter maps use.
class SDKAPI IParamArray {
public:
    virtual ~IParamArray();
    virtual BOOL SetValue(int i, TimeValue t, float v) = 0;
    virtual BOOL SetValue(int i, TimeValue t, int v) = 0;
    virtual BOOL GetValue(int i, TimeValue t, float& v, Interval& ivalid) = 0;
    virtual BOOL GetValue(int i, TimeValue t, int& v, Interval& ivalid) = 0;
    virtual IParamBlock* GetParamBlock() = 0;
};

// One key of an animated parameter.
struct ParamKey {
    TimeValue time;
    float value;
};

class SDKAPI IParamBlock : public ReferenceTarget, public IParamArray {
public:
    // Typed access. A read or write of a missing index, or of the wrong type,
    // returns FALSE and changes nothing. An int read of a float parameter (and
    // the other way round) converts, as the host does.
    BOOL SetValue(int i, TimeValue t, float v) override = 0;
    BOOL SetValue(int i, TimeValue t, int v) override = 0;
    BOOL GetValue(int i, TimeValue t, float& v, Interval& ivalid) override = 0;
    BOOL GetValue(int i, TimeValue t, int& v, Interval& ivalid) override = 0;
    IParamBlock* GetParamBlock() override { return this; }

    virtual int NumParams() = 0;
    virtual ParamType GetParameterType(int i) = 0;
    virtual BOOL IsAnimatable(int i) = 0;
    virtual DWORD GetVersion() = 0;

    // Key access for saving and loading scenes (the host's controllers expose this).
    virtual int NumKeys(int i) = 0;
    virtual ParamKey GetKey(int i, int k) = 0;
    // Sets a key at time directly, whatever the animation mode. FALSE for a
    // parameter that is not animatable.
    virtual BOOL SetKey(int i, TimeValue time, float value) = 0;
    virtual void DeleteKeys(int i) = 0;
};

// Creates a block with `count` parameters laid out by pdesc (values 0 until set).
// Returns null when count is not positive, a descriptor has an unknown type, or
// memory runs out.
SDKAPI IParamBlock* CreateParameterBlock(ParamBlockDescID* pdesc, int count, DWORD version);

// The host's auto-key switch.
SDKAPI void AnimateOn();
SDKAPI void AnimateOff();
SDKAPI BOOL Animating();
