// The host release the module is built for, chosen at compile time:
// PELAGON_HOST_RELEASE 9 (the 64-bit release-9 build and the Linux module) or 6
// (the 32-bit release-6 build). Everything that differs between them reads this.
#pragma once

#ifndef PELAGON_HOST_RELEASE
#  define PELAGON_HOST_RELEASE 9
#endif

#if PELAGON_HOST_RELEASE != 9 && PELAGON_HOST_RELEASE != 6
#  error "PELAGON_HOST_RELEASE must be 9 or 6"
#endif

// LibVersion: (host release << 16) | (API number << 8) | SDK revision.
#if PELAGON_HOST_RELEASE == 9
#  define PELAGON_LIB_VERSION ((9000ul << 16) | (21ul << 8) | 0ul)
#else
#  define PELAGON_LIB_VERSION ((6000ul << 16) | (13ul << 8) | 0ul)
#endif
