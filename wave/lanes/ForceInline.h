// PELAGON_FORCE_INLINE: a function the lane kernels need inlined wherever it is
// called. The networks of butterflies and the tile transpositions keep their
// elements in registers only when inlined into their loops; GCC's heuristics
// stop inlining them once a translation unit calls them from enough places,
// and the registers then become memory (the AVX2 frame took a third longer).
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define PELAGON_FORCE_INLINE inline __attribute__((always_inline))
#else
#define PELAGON_FORCE_INLINE inline
#endif
