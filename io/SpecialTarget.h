// An output path that already names something other than a regular file or a
// folder: a character device (/dev/null, a terminal) or a FIFO. Such a target is
// written straight into, never replaced by a file: no temporary, no rename, so
// /dev/null discards and a FIFO with a reader streams. A FIFO without a reader
// is refused at once rather than waited on; a block device or a socket is
// refused (an output is a file's bytes, not a disk's or a connection's).
#pragma once

#include <cstddef>
#include <string>

namespace pelagon::io {

enum class SpecialTarget {
    None,     // a regular file, a folder or nothing: write through a temporary
    Opened,   // fd is open for writing, blocking
    Refused,  // reason says why
};

// Whether path is a special target, and if so opens it.
SpecialTarget OpenSpecialTarget(const std::string& path, int& fd, std::string& reason);

// Whether path names a device by its name alone, which a look at the file
// system does not show: on Windows NUL, CON, "\\.\..." and the like; never on
// POSIX, where a device is a file the file system lists.
bool NamesDevice(const std::string& path);

// Writes some of the n bytes to a special target; how many, or -1 with errno
// set. A FIFO whose reader has gone gives EPIPE, not the signal SIGPIPE.
long WriteToSpecialTarget(int fd, const char* data, std::size_t n);

}  // namespace pelagon::io
