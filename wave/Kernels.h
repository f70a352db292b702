// Which arithmetic the surface runs: the literal scalar code, or the same
// operations on vector lanes.
//
// The literal scalar code (FFT2D, wave/Evolve.cpp, wave/Spectrum.cpp) is the
// reference and is compiled into every build. On x86-64, where scalar float
// arithmetic is SSE and each vector lane performs exactly the IEEE operation
// the scalar code performs, the surface can run the transforms, the spectra and
// the vertex write on SSE2, AVX2 or AVX-512 lanes instead, and the spectrum in memory
// order: the same bits in less time. Builds whose scalar arithmetic runs on the
// x87 unit (the 32-bit host-release-6 build) have the reference only.
//
// The choice is process-wide and starts at the fastest set this processor
// supports. Tests and benchmarks force a set; the plug-in never does.
#pragma once

#include "wave/Complex.h"
#include "wave/FFT2D.h"

namespace pelagon {

enum class KernelSet {
    Reference,  // the literal scalar code
    Sse2,       // four float lanes: every x86-64 processor
    Avx2,       // eight float lanes, where the processor has AVX2
    Avx512,     // sixteen float lanes, where the processor has AVX-512 (F, DQ,
                // BW, VL) and the operating system keeps its registers
};

// The set the surface runs now.
KernelSet activeKernels();

// Whether this build has the set and this processor can run it. The reference
// always.
bool kernelsAvailable(KernelSet set);

// The fastest available set, the one a process starts with.
KernelSet bestKernels();

// Makes the surface run set from now on. False, and nothing changes, when the
// set is not available.
bool useKernels(KernelSet set);

// "reference", "sse2", "avx2" or "avx512".
const char* kernelSetName(KernelSet set);

// fft.fft2D(data, direction) computed by the given set: the same bits. A set
// that is not available, or a grid the lanes do not cover (not square, or fewer
// than 2 points a side), takes the reference.
void fft2DWith(KernelSet set, const FFT2D& fft, Complex* data, int direction);

}  // namespace pelagon
