// Whether this build compiles the lane kernels: PELAGON_LANE_KERNELS, 1 or 0,
// from the CMake option of the same name (wave/CMakeLists.txt), which every
// target linking the wave library sees. Lanes reproduce the scalar float
// arithmetic only where it is SSE, that is x86-64, never the x87 arithmetic
// of the 32-bit host-release-6 build: a definition anywhere else is an error.
#pragma once

#if !defined(PELAGON_LANE_KERNELS)
#error "PELAGON_LANE_KERNELS is defined by the build of the wave library"
#endif

#if PELAGON_LANE_KERNELS && (!(defined(__x86_64__) || defined(_M_X64)) || \
                             (defined(PELAGON_HOST_RELEASE) && PELAGON_HOST_RELEASE == 6))
#error "the lane kernels need a 64-bit x86 build of host release 9"
#endif
