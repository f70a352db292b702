// Class and super-class identifiers.
#pragma once

#include "sdk/SdkApi.h"

typedef DWORD SClass_ID;

constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID PARAMETER_BLOCK_CLASS_ID = 0x8;
constexpr SClass_ID REF_MAKER_CLASS_ID = 0x100;

class Class_ID {
public:
    // A default identifier has every bit set in both halves; two default ones therefore compare
    // equal.
    constexpr Class_ID() : a(0xFFFFFFFFu), b(0xFFFFFFFFu) {}
    constexpr Class_ID(DWORD aa, DWORD bb) : a(aa), b(bb) {}
    constexpr DWORD PartA() const { return a; }
    constexpr DWORD PartB() const { return b; }
    // Both halves must match: (1, 2) equals (1, 2) but neither (1, 3) nor (2, 1).
    constexpr bool operator==(const Class_ID& o) const { return a == o.a && b == o.b; }
    constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }

private:
    DWORD a, b;
};
