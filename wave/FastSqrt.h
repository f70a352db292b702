// Table square root for the dispersion relation.
//
// fastSqrt(x) is the correctly rounded single-precision square root of x after
// x's mantissa has been cut to its 15 high bits: the exponent is halved by
// integer arithmetic and the mantissa comes from sqrtTable. Relative error below
// 2^-16. Defined for +0 and positive normal numbers; negative inputs, -0 and
// subnormals are outside its contract.
#pragma once

#include <array>
#include <cstdint>

namespace pelagon {

// 65,536 mantissa fields (bits 0-22; bits 23-31 zero). Entry i is the mantissa of
// the correctly rounded sqrt of m_i, where m_i's 15 high mantissa bits are the
// low 15 bits of i, its other mantissa bits are 0, and its biased exponent is 127
// when bit 15 of i is set ([1, 2)) and 128 when it is clear ([2, 4)).
// One process-wide table, filled on first use (thread-safe) and read-only after.
const std::array<std::uint32_t, 65536>& sqrtTable();

float fastSqrt(float x);

}  // namespace pelagon
