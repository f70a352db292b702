// Whether the parts of a bake may write their frames' vertices into one point
// cache file at once, each at its own offsets (PointCacheInPlace.h). That
// needs a file system on which disjoint writes from several machines into one
// file all arrive: one that writes back only the bytes a client changed, never
// a whole page or block it read before (a local file system, where every
// writer is on the one machine; NFS; Lustre; CephFS; GPFS). Others (FUSE
// shares such as sshfs, SMB, anything not named) keep each part's vertices in
// a store of its own, which the gather copies into the caches.
#pragma once

#include <optional>
#include <string>

namespace pelagon::bake {

// Nothing when the folder's file system is one of those above; else its name
// ("fuse", "cifs", "type 0x1234"), for the reason the parts keep stores.
std::optional<std::string> untrustedInPlaceShare(const std::string& dir);

// Whether this build's workers write point caches in place at all (the
// Windows workers open their one store by name and keep it).
bool workersWriteInPlace();

}  // namespace pelagon::bake
