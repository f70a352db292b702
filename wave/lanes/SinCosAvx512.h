// Sine and cosine of single floats on AVX-512 lanes, bit for bit as the GNU C
// library 2.36 computes sinf, cosf and sincosf on a processor with FMA and AVX2
// (the form it picks there): the argument widened to double, reduced by a
// multiple of pi/2 (with 2/pi's bits in integer arithmetic from 120 on), and
// the library's polynomials of degree 8 in double with its fused
// multiply-adds, in its order, rounded to float once at the end. Only where
// avx512SinCosExact() holds: the step-1 kernels on AVX-512 take their phase
// factors from here then, and from the C library's calls otherwise (another C
// library, another version, the Windows runtimes).
#pragma once

namespace pelagon::lanes {

// True when this process runs the GNU C library 2.36, the processor has
// AVX-512 (F, DQ) with the OS keeping its state and the FMA and AVX2 that
// library's sinf and cosf forms take, and a probe of arguments across every
// range of the reduction gives the library's own bits.
bool avx512SinCosExact();

// sine[k], cosine[k] = sinf(x[k]), cosf(x[k]) for k < count, with the C
// library's bits where avx512SinCosExact() holds. Needs AVX-512 (F, DQ). A
// register holding an infinity or NaN is left to the C library, which also
// sets errno for it.
void avx512SinCos(const float* x, float* sine, float* cosine, int count);

}  // namespace pelagon::lanes
