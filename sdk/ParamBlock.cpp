/*
 * Stores a fixed list of float and integer parameters and works out a float's value at a given
 * time from its constant or its sorted keys. CreateParameterBlock checks the layout and builds the
 * block; writes then go through SetValue or SetKey and reads through GetValue, with putKey and
 * valueAt doing the work on the track. Accepted writes end by telling the block's dependents.
 * Whether a float write makes a key depends on one animation switch shared by all blocks.
 */
#include "sdk/ParamBlock.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

BOOL animateMode = FALSE;

// Float to int as a saturating conversion: NaN gives 0, out-of-range values the
// nearest end, everything else truncates toward zero.
int toInt(float v) {
    // NaN is tested first because it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v)) return 0;
    // As a float, 2147483647 rounds up to 2147483648, so this catches the first value too large
    // for an int; the next float below, 2147483520, still converts.
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(v);
}

struct Param {
    ParamType type = TYPE_FLOAT;
    BOOL animatable = FALSE;
    float floatValue = 0.0f;
    int intValue = 0;
    std::vector<ParamKey> keys;  // sorted by time, one key per time at most
};

class ParamBlockImpl final : public IParamBlock {
public:
    ParamBlockImpl(const ParamBlockDescID* desc, int count, DWORD ver) : version(ver) {
        params.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            params[i].type = desc[i].type;
            params[i].animatable = desc[i].animatable;
        }
    }

    Class_ID ClassID() override { return Class_ID(PARAMETER_BLOCK_CLASS_ID, 0); }
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK_CLASS_ID; }

    int NumParams() override { return static_cast<int>(params.size()); }
    ParamType GetParameterType(int i) override { return valid(i) ? params[i].type : TYPE_FLOAT; }
    BOOL IsAnimatable(int i) override { return valid(i) && params[i].animatable; }
    DWORD GetVersion() override { return version; }

    BOOL SetValue(int i, TimeValue t, float v) override {
        if (!valid(i)) return FALSE;
        Param& p = params[i];
        if (p.type == TYPE_INT) {
            p.intValue = toInt(v);
        } else if (p.animatable && Animating()) {
            putKey(p, t, v);
        } else if (!p.keys.empty()) {
            // Keys of 1 at time 0 and 3 at time 100 give 2 at time 50; setting 5 there makes the
            // offset 3 and the keys 4 and 6. The offset is taken before the loop because valueAt
            // reads the keys being moved.
            float offset = v - valueAt(p, t, nullptr);
            for (ParamKey& k : p.keys) k.value += offset;
        } else {
            p.floatValue = v;
        }
        changed();
        return TRUE;
    }

    BOOL SetValue(int i, TimeValue t, int v) override {
        if (!valid(i)) return FALSE;
        // The float overload notifies the dependents itself, so returning here avoids a second
        // message.
        if (params[i].type == TYPE_FLOAT) return SetValue(i, t, static_cast<float>(v));
        params[i].intValue = v;
        changed();
        return TRUE;
    }

    BOOL GetValue(int i, TimeValue t, float& v, Interval& ivalid) override {
        if (!valid(i)) return FALSE;
        const Param& p = params[i];
        v = p.type == TYPE_INT ? static_cast<float>(p.intValue) : valueAt(p, t, &ivalid);
        return TRUE;
    }

    BOOL GetValue(int i, TimeValue t, int& v, Interval& ivalid) override {
        if (!valid(i)) return FALSE;
        const Param& p = params[i];
        // A float is truncated toward zero, so 2.9 reads as 2 and -2.9 as -2; an integer leaves
        // ivalid as it came.
        v = p.type == TYPE_INT ? p.intValue : toInt(valueAt(p, t, &ivalid));
        return TRUE;
    }

    int NumKeys(int i) override { return valid(i) ? static_cast<int>(params[i].keys.size()) : 0; }

    ParamKey GetKey(int i, int k) override {
        if (!valid(i) || k < 0 || k >= NumKeys(i)) return ParamKey{0, 0.0f};
        return params[i].keys[static_cast<std::size_t>(k)];
    }

    BOOL SetKey(int i, TimeValue time, float value) override {
        if (!valid(i) || !params[i].animatable || params[i].type != TYPE_FLOAT) return FALSE;
        putKey(params[i], time, value);
        changed();
        return TRUE;
    }

    void DeleteKeys(int i) override {
        if (!valid(i) || params[i].keys.empty()) return;
        // With the keys gone, reads fall back to floatValue, the constant last set while there
        // were no keys.
        params[i].keys.clear();
        changed();
    }

    RefTargetHandle Clone(RemapDir& remap) override {
        ParamBlockImpl* copy = new (std::nothrow) ParamBlockImpl(*this);
        if (copy) BaseClone(this, copy, remap);
        return copy;
    }

private:
    // The base is default-constructed so that a clone starts with no dependents; copying the list
    // would name makers that don't refer to it.
    ParamBlockImpl(const ParamBlockImpl& other)
        : IParamBlock(), params(other.params), version(other.version) {}

    bool valid(int i) const { return i >= 0 && i < static_cast<int>(params.size()); }

    void changed() { NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }

    static void putKey(Param& p, TimeValue t, float v) {
        // Finds the first key not earlier than t, which is either the key to overwrite or the
        // place to insert, so the keys stay sorted with one per time.
        auto it = std::lower_bound(p.keys.begin(), p.keys.end(), t,
                                   [](const ParamKey& k, TimeValue time) { return k.time < time; });
        if (it != p.keys.end() && it->time == t) {
            it->value = v;
        } else {
            p.keys.insert(it, ParamKey{t, v});
        }
    }

    // The value of a float parameter at t, narrowing ivalid (when given) to the
    // stretch around t over which the value holds.
    static float valueAt(const Param& p, TimeValue t, Interval* ivalid) {
        if (p.keys.empty()) return p.floatValue;
        const ParamKey& first = p.keys.front();
        const ParamKey& last = p.keys.back();
        if (p.keys.size() == 1) return first.value;
        if (t <= first.time) {
            if (ivalid) *ivalid &= Interval(TIME_NegInfinity, first.time);
            return first.value;
        }
        if (t >= last.time) {
            if (ivalid) *ivalid &= Interval(last.time, TIME_PosInfinity);
            return last.value;
        }
        if (ivalid) *ivalid &= Interval(t, t);
        // Here t lies strictly between the first and last key, so a later key and one before it
        // both exist. If t falls on a middle key, a is that key and u is 0. Keys of 1 at time 0
        // and 3 at time 100 give u = 0.25 and the value 1.5 at time 25.
        auto next = std::upper_bound(p.keys.begin(), p.keys.end(), t,
                                     [](TimeValue time, const ParamKey& k) { return time < k.time; });
        const ParamKey& b = *next;
        const ParamKey& a = *(next - 1);
        // Times may span the whole tick range, so the fraction is taken in double.
        double u = (static_cast<double>(t) - a.time) / (static_cast<double>(b.time) - a.time);
        return static_cast<float>(a.value + (static_cast<double>(b.value) - a.value) * u);
    }

    std::vector<Param> params;
    DWORD version;
};

}  // namespace

IParamArray::~IParamArray() = default;

IParamBlock* CreateParameterBlock(ParamBlockDescID* pdesc, int count, DWORD version) {
    if (!pdesc || count <= 0) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (pdesc[i].type != TYPE_FLOAT && pdesc[i].type != TYPE_INT) return nullptr;
    }
    // The nothrow form covers only the block's own storage; the parameter vector can still throw,
    // and the catch turns that into null as well.
    try {
        return new (std::nothrow) ParamBlockImpl(pdesc, count, version);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void AnimateOn() { animateMode = TRUE; }
void AnimateOff() { animateMode = FALSE; }
BOOL Animating() { return animateMode; }
