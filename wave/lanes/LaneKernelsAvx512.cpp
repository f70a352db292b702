// The kernel table on AVX-512 registers: sixteen float lanes, eight complex
// values, a tile of 8 x 8 complex values one register per row. This
// translation unit alone is compiled with AVX-512 (F, DQ, BW, VL), never with
// -mfma; the surface calls it only after the processor and the operating
// system reported the 512-bit state usable.

// GCC 12 takes the deliberately undefined operand inside AVX-512 intrinsics
// (_mm512_undefined_ps) for an uninitialised variable, a false alarm GCC 13
// no longer raises. The lane templates keep the warning in the other units.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "wave/lanes/Avx512Lanes.h"
#include "wave/lanes/LaneFFT.h"
#include "wave/lanes/LaneFrame.h"
#include "wave/lanes/LaneKernels.h"
#include "wave/lanes/ScalarLanes.h"

// Clang cannot have AVX-512 without its FMA feature; it never contracts under
// -ffp-contract=off, which every target is built with.
#if !defined(__AVX512F__) || !defined(__AVX512DQ__) || !defined(__AVX512BW__) || !defined(__AVX512VL__) || \
    (defined(__FMA__) && !defined(__clang__))
#error "LaneKernelsAvx512.cpp must be compiled with -mavx512f -mavx512dq -mavx512bw -mavx512vl and without -mfma"
#endif

namespace pelagon::lanes {
namespace {

// Grids too small for the 512-bit forms take the AVX2 table, compiled in its
// own unit: GCC 12 fuses the AVX2 and SSE2 forms' multiplications and mixed
// additions into fused multiply-adds once AVX-512 is enabled, -mno-fma and
// -ffp-contract=off notwithstanding, so they are never compiled here.
void avx512FFT2D(Complex* data, int log2n, int direction, bool centre, bool rowsReversed) {
    if (log2n >= 3) {
        fft2D<Avx512, 8>(&data->re, log2n, direction, centre, rowsReversed);
    } else {
        avx2Kernels().fft2D(data, log2n, direction, centre, rowsReversed);
    }
}

// Step 1 needs whole registers of cells in the runs of a row, n/2 >= 16.
void avx512Frame(const SpectraJob& spectra, const VertexJob& vertices, int log2n) {
    if (log2n >= 5) {
        frame<Avx512, 8, Avx512, Scalar>(spectra, vertices, log2n);
    } else {
        avx2Kernels().frame(spectra, vertices, log2n);
    }
}

constexpr LaneKernels kTable{avx512FFT2D, avx512Frame};

}  // namespace

const LaneKernels& avx512Kernels() { return kTable; }

}  // namespace pelagon::lanes
