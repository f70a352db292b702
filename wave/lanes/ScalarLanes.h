// One float lane: the float view of Sse2Lanes.h on a single element, for the
// ends of rows that do not fill a register. Plain scalar arithmetic, one IEEE
// operation per step, exactly as the register lanes do it.
#pragma once

#include <cstring>

#include "wave/Complex.h"

namespace pelagon::lanes {
namespace {

struct Scalar {
    using Reg = float;
    using Mask = bool;
    static constexpr int kFloats = 1;

    static Reg splat(float x) { return x; }
    static Reg zero() { return 0.0f; }
    static Reg add(Reg a, Reg b) { return a + b; }
    static Reg sub(Reg a, Reg b) { return a - b; }
    static Reg mul(Reg a, Reg b) { return a * b; }
    static Reg div(Reg a, Reg b) { return a / b; }
    static Reg neg(Reg a) { return -a; }
    static Mask positive(Reg a) { return a > 0.0f; }
    static Reg keep(Mask m, Reg x) { return m ? x : 0.0f; }
    static Reg count(int first) { return static_cast<float>(first); }

    static Reg loadFloats(const float* p) { return *p; }
    static void storeFloats(float* p, Reg v) { *p = v; }
    static bool sameBits(Reg a, Reg b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static void loadComplex(const Complex* p, Reg& re, Reg& im) {
        re = p->re;
        im = p->im;
    }
    static void loadComplexDown(const Complex* p, Reg& re, Reg& im) { loadComplex(p, re, im); }
    static Reg loadReal(const Complex* p) { return p->re; }
    static void storeComplex(Complex* p, Reg re, Reg im) {
        p->re = re;
        p->im = im;
    }
    static void storeComplexDown(Complex* p, Reg re, Reg im) { storeComplex(p, re, im); }
    static constexpr bool kTriplesFromPairs = false;
    static void storeTriples(float* out, Reg x, Reg y, Reg z) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }
};

}  // namespace
}  // namespace pelagon::lanes
