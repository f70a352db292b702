// What the sine and cosine tests of the AVX-512 lanes share: why they cannot
// run here.
#pragma once

#include <string>

#include "wave/Kernels.h"
#include "wave/lanes/SinCosAvx512.h"

namespace pelagon::testing {

// Empty where avx512SinCos gives this process's C library bits.
inline std::string whySinCosUnavailable() {
    if (!kernelsAvailable(KernelSet::Avx512)) {
        return "the processor lacks AVX-512 F, DQ, BW or VL, or the operating system does not keep its registers";
    }
    if (!lanes::avx512SinCosExact()) {
        return "the C library is not the GNU C library 2.36 in its FMA and AVX2 form, which the lanes reproduce";
    }
    return {};
}

}  // namespace pelagon::testing
