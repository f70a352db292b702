// A complex value as the surface arrays store it: two single-precision floats,
// real part first, 8 bytes.
//
// Every operation evaluates its full textbook formula in single precision, with
// no term dropped even when one factor is known to be zero, so signed zeros,
// infinities and NaNs come out exactly as the formula gives them. (A library
// complex type may route products through a helper with different rules.)
#pragma once

namespace pelagon {

struct Complex {
    float re;
    float im;
};

static_assert(sizeof(Complex) == 8, "Complex must be two packed floats");

// (ar*br - ai*bi, ar*bi + ai*br)
inline Complex operator*(Complex a, Complex b) {
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Complex operator+(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }

// Product with a real: (ar*s, ai*s).
inline Complex operator*(Complex a, float s) { return Complex{a.re * s, a.im * s}; }

inline Complex conj(Complex a) { return Complex{a.re, -a.im}; }

}  // namespace pelagon
