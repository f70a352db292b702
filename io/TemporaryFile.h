// The temporary an output file is written to before it replaces its target, as
// AtomicFile and the bake's presized caches use it.
//
// It lies beside the target as ".NAME.XXXXXX" (NAME cut to 200 bytes, so the
// name stays within the usual 255-byte limit), is created exclusively, open for
// reading and writing in binary mode, and has the permissions the target will
// have: an old file's, or 0666 less the umask (on Windows the runtime's default).
#pragma once

#include <string>

namespace pelagon::io {

// The descriptor of a new temporary for target, its path in name; -1 with errno
// set (and nothing left on the disk) on failure.
int CreateTemporaryFor(const std::string& target, std::string& name);

// Syncs the temporary's data to the disk, closes fd, and puts the temporary at
// name in the place of target in one step (an old file there is replaced, never
// lost), making the rename durable where the system allows. False, with the
// system's reason, when a step fails; fd is closed either way and the temporary
// is left for the caller to remove.
bool CommitTemporary(int fd, const std::string& name, const std::string& target, std::string& reason);

// Closes fd (when not -1) and removes the temporary at name (when not empty).
void DiscardTemporary(int fd, const std::string& name);

}  // namespace pelagon::io
