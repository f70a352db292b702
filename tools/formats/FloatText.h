// Floats as the text formats write them: nine significant digits, exactly the
// characters of printf's "%.9g" (and of std::to_chars in general format with
// precision 9) in the C locale, so every float reads back to the same bits.
//
//   0.1f        0.100000001        100.0f      100
//   -0.0f       -0                 1e-5f       9.99999975e-06
//   FLT_MAX     3.40282347e+38     NaN, inf    nan (-nan), inf, -inf
//
// The nine digits are the exact value rounded to nearest, ties to even. They
// come from integer arithmetic on the float's own bits: the value m * 2^e times
// 10^k, for the k that leaves nine digits before the point, is the 128-bit
// product m * 5^k shifted by e + k, and the bits shifted out decide the
// rounding exactly. Values below 1e-36 (where 5^k no longer fits beside m) and
// the non-finite ones are left to std::to_chars, which gives the same text.
#pragma once

#include <cstddef>
#include <string>

namespace pelagon::formats {

// Bytes formatNineDigits may write at out: the longest text is 15
// ("-1.17549435e-38"), and the fast path stores whole words past its end.
constexpr std::size_t kNineDigitsRoom = 24;

// Writes value at out (which must have kNineDigitsRoom bytes of room) and
// returns the end of its text; the bytes past the end are scratch.
char* formatNineDigits(char* out, float value);

// The shortest text that reads back to the same float (std::to_chars without a
// precision): 0.1f is "0.1", 1e-5f "1e-05". For messages, keys and metadata,
// not for the text formats' numbers.
std::string formatShortest(float value);

}  // namespace pelagon::formats
