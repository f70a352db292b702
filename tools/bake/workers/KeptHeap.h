// A process that bakes frames keeps the memory it frees. The libraries that
// encode a frame's files allocate their buffers anew for every file and free
// them after it (zlib's windows and tables, OpenEXR's line buffers, libpng's
// rows); a heap that hands freed pages back to the system at once makes each
// new file fault in fresh, zeroed pages. Kept, the same pages serve frame after
// frame. With glibc only; elsewhere the allocator's own choice stands.
#pragma once

namespace pelagon::bake {

// Keeps up to 256 MiB of freed memory in the process and serves blocks below
// 32 MiB from its heap.
void keepFreedMemory();

}  // namespace pelagon::bake
