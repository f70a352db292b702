// Whether this build compiles the lane kernels: only where a vector lane
// reproduces the scalar float arithmetic, that is x86-64 (scalar SSE), never
// the x87 arithmetic of the 32-bit host-release-6 build. CMake defines
// PELAGON_LANE_KERNELS for the library when it compiles the kernel units; the
// checks here keep a stray definition from turning them on elsewhere.
#pragma once

#if defined(PELAGON_LANE_KERNELS) && PELAGON_LANE_KERNELS && (defined(__x86_64__) || defined(_M_X64)) && \
    !(defined(PELAGON_HOST_RELEASE) && PELAGON_HOST_RELEASE == 6)
#define PELAGON_HAS_LANES 1
#else
#define PELAGON_HAS_LANES 0
#endif
