// Two float lanes in plain C++: the lane policy of Sse2Lanes.h with one complex
// value per register (two floats in the float view), for the lane tests.
//
// The transform, the spectra and the vertex write (LaneFFT.h, LaneFrame.h) are
// templates on a lane policy; the instruction sets each bring one. This one
// brings none: a register is a pair of floats and every operation is the
// scalar IEEE operation on each lane, in plain C++, so the whole schedule of
// the lane kernels (tiles, bands, bit-reversed rows, fused passes, the finish
// of the last pass, the fused evolution and the vertex rows) instantiates and
// runs on any processor, with only the instruction-set wrappers left to the
// x86 units. It is not a kernel set: the surface never picks it
// (wave/Kernels.h has the literal code as its fallback); tests run it through
// portableKernels() and compare it with that literal code, byte for byte.
// Each lane computes what the scalar code computes for its element wherever
// every float operation is rounded to single precision as the scalar code's
// is: SSE, and the x87 unit of the 32-bit build, where -ffloat-store rounds
// every temporary back to a float.
//
// kPasses: passes per stage of the transform, 3 as SSE2 and AVX2 schedule
// them, 4 as AVX-512 does (LaneFFT.h, Transform2D).
//
// Internal linkage, like every lane header.
#pragma once

#include <cstddef>
#include <cstring>

#include "wave/Complex.h"

namespace pelagon::lanes {
namespace {

template <int kPasses>
struct PortableLanes {
    // Lane 0 first: in the complex view, the real and the imaginary part.
    struct Reg {
        float lane[2];
    };
    struct Mask {
        bool lane[2];
    };
    static constexpr int kFloats = 2;
    static constexpr int kComplex = 1;
    static constexpr int kStagePasses = kPasses;

    // Arithmetic, one IEEE operation per lane.
    static Reg splat(float x) { return {{x, x}}; }
    static Reg zero() { return {{0.0f, 0.0f}}; }
    static Reg add(Reg a, Reg b) { return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
    static Reg sub(Reg a, Reg b) { return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}}; }
    static Reg mul(Reg a, Reg b) { return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}}; }
    static Reg div(Reg a, Reg b) { return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1]}}; }
    static Reg neg(Reg a) { return {{-a.lane[0], -a.lane[1]}}; }
    // True where a > 0 (false for NaN); keep(m, x) is x there and +0 elsewhere.
    static Mask positive(Reg a) { return {{a.lane[0] > 0.0f, a.lane[1] > 0.0f}}; }
    static Reg keep(Mask m, Reg x) { return {{m.lane[0] ? x.lane[0] : 0.0f, m.lane[1] ? x.lane[1] : 0.0f}}; }
    // float(first + k) in lane k.
    static Reg count(int first) { return {{static_cast<float>(first), static_cast<float>(first + 1)}}; }

    // Complex view: one complex value (re, im).
    static Reg load(const float* p) { return {{p[0], p[1]}}; }
    static void store(float* p, Reg v) {
        p[0] = v.lane[0];
        p[1] = v.lane[1];
    }
    static Reg swapParts(Reg a) { return {{a.lane[1], a.lane[0]}}; }
    // -x in the real part, x in the imaginary part (see LaneFFT.h, butterfly).
    static Reg crossed(float x) { return {{-x, x}}; }
    // The pair (p[0], p[1]): crossed(x) from (-x, x).
    static Reg crossedPair(const float* p) { return {{p[0], p[1]}}; }
    // x for a register whose complex value lies in an even column, as
    // alternating() of the wider policies for their even complex lanes; the
    // finish takes -x for the odd columns (LaneFFT.h, Finish).
    static Reg alternating(float x) { return splat(x); }
    // The 1 x 1 block at s: the value itself.
    static void loadTransposed(const float* s, std::ptrdiff_t, Reg* out) { out[0] = load(s); }

    // Float view: lane k is element p[k] (p[-k] for the Down forms).
    static Reg loadFloats(const float* p) { return {{p[0], p[1]}}; }
    static void storeFloats(float* p, Reg v) { store(p, v); }
    // Plain stores: nothing bypasses the caches, so nothing needs a fence.
    static void streamFloats(float* p, Reg v) { store(p, v); }
    static void fenceStreams() {}
    static Reg reversed(Reg a) { return {{a.lane[1], a.lane[0]}}; }
    static bool sameBits(Reg a, Reg b) { return std::memcmp(a.lane, b.lane, sizeof a.lane) == 0; }
    static void loadComplex(const Complex* p, Reg& re, Reg& im) {
        re = {{p[0].re, p[1].re}};
        im = {{p[0].im, p[1].im}};
    }
    static void loadComplexDown(const Complex* p, Reg& re, Reg& im) {
        re = {{p[0].re, p[-1].re}};
        im = {{p[0].im, p[-1].im}};
    }
    static Reg loadReal(const Complex* p) { return {{p[0].re, p[1].re}}; }
    static void storeComplex(Complex* p, Reg re, Reg im) {
        p[0] = Complex{re.lane[0], im.lane[0]};
        p[1] = Complex{re.lane[1], im.lane[1]};
    }
    static void storeComplexDown(Complex* p, Reg re, Reg im) {
        p[0] = Complex{re.lane[0], im.lane[0]};
        p[-1] = Complex{re.lane[1], im.lane[1]};
    }
    static constexpr bool kTriplesFromPairs = false;
    // Lanes 0 and 1 of x, y, z as two consecutive (x, y, z) triples at out.
    static void storeTriples(float* out, Reg x, Reg y, Reg z) {
        for (int k = 0; k < 2; ++k) {
            out[3 * k] = x.lane[k];
            out[3 * k + 1] = y.lane[k];
            out[3 * k + 2] = z.lane[k];
        }
    }
};

}  // namespace
}  // namespace pelagon::lanes
