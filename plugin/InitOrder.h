// The order of the module's static initialisation: the class descriptor first,
// then the rollout's row table, whatever order the objects are linked in.
#pragma once

#if defined(__GNUC__)
#  define PELAGON_INIT_ORDER(priority) __attribute__((init_priority(priority)))
#else
#  define PELAGON_INIT_ORDER(priority)
#endif

#define PELAGON_INIT_DESCRIPTOR 1000
#define PELAGON_INIT_ROLLOUT 1001
