// The per-frame kernels of one instruction set, as a table the surface calls
// through. Each table is compiled in its own translation unit
// (LaneKernelsSse2.cpp, LaneKernelsAvx2.cpp, LaneKernelsAvx512.cpp, and the
// portable tables in LaneKernelsPortable.cpp); its entries give the same bits
// as the scalar reference: FFT2D::fft2D and the loops of wave/Evolve.cpp.
#pragma once

#include "wave/Complex.h"
#include "wave/FFT2D.h"
#include "wave/lanes/LaneJobs.h"

namespace pelagon::lanes {

struct LaneKernels {
    // FFT2D::fft2D of an n x n grid, n = 2^log2n >= 2, in place. With centre
    // set, also the sign pattern (-1)^(a+b) of the evolution. With
    // rowsReversed, row r holds input row rev(r) (its log2n bits reversed),
    // which saves the column transform its permutation.
    void (*fft2D)(Complex* data, int log2n, int direction, bool centre, bool rowsReversed);
    // One frame of the evolution of an n x n grid, n = 2^log2n >= 2: step 1
    // into the arrays of spectra, their three forward transforms (rows handed
    // over bit-reversed, sign pattern folded in) and the vertex write, which
    // reads the same arrays (wave/lanes/LaneFrame.h).
    void (*frame)(const SpectraJob& spectra, const VertexJob& vertices, int log2n);
};

// The SSE2 table (every x86-64 processor has SSE2).
const LaneKernels& sse2Kernels();
// The AVX2 table; call only where the processor has AVX2.
const LaneKernels& avx2Kernels();
// The AVX-512 table; call only where the processor has AVX-512 F, DQ, BW and
// VL and the operating system keeps the 512-bit state.
const LaneKernels& avx512Kernels();
// The same schedule on the portable lanes (PortableLanes.h), with stages of
// three passes (as SSE2 and AVX2) or, for stagePasses 4, of four (as
// AVX-512): plain C++, compiled in every build, for tests only. Not a kernel
// set; laneKernelsFor never returns it.
const LaneKernels& portableKernels(int stagePasses);

}  // namespace pelagon::lanes

namespace pelagon {
enum class KernelSet;
}

namespace pelagon::lanes {

// The table of an available lane set; null for the reference and for sets this
// build or processor lacks.
const LaneKernels* laneKernelsFor(KernelSet set);

// Whether the lanes take the grid of fft for arrays of n x n cells: fft set up
// n x n, n = 2^log2Nx >= 2. Other grids keep the reference.
bool coversGrid(const FFT2D& fft, int n);

}  // namespace pelagon::lanes
