// Two independent standard normal values by the polar Box-Muller method, drawn
// from the C runtime generator (wave/CrtRandom.h).
#pragma once

namespace pelagon {

// Each attempt draws two values r1, r2 of 0 ... 32767 and maps each to
// u = r * (1/32767) * 2 - 1 in single precision, then widens it to double. An
// attempt with w = u2^2 + u1^2 >= 1 is discarded whole and two new values are
// drawn. With f = sqrt(-2 ln w / w) in double, first = f*u1 and second = f*u2,
// each rounded to single precision. The generator always advances by an even
// number of steps.
void gaussianPair(float& first, float& second);

}  // namespace pelagon
