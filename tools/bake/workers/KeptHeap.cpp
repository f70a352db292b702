#include "tools/bake/workers/KeptHeap.h"

#include <cstdlib>  // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

namespace pelagon::bake {

void keepFreedMemory() {
#if defined(__GLIBC__)
    // Fixed values also stop glibc from moving the thresholds by itself.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace pelagon::bake
