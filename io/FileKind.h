// The kind of a file that is not a regular file, for messages that refuse it:
// "a FIFO", "a character device". Readers check the kind before they open a
// path, so that a FIFO without a writer is not waited on and a device that never
// ends (/dev/zero) is not read.
#pragma once

#include <filesystem>
#include <string>

namespace pelagon::io {

// "a folder", "a FIFO", "a character device", "a block device", "a socket", "a
// symbolic link" (of a type read without following links), or "a special
// file"; "a file" for a regular one.
inline std::string FileKindName(std::filesystem::file_type type) {
    using T = std::filesystem::file_type;
    switch (type) {
    case T::regular: return "a file";
    case T::directory: return "a folder";
    case T::fifo: return "a FIFO";
    case T::character: return "a character device";
    case T::block: return "a block device";
    case T::socket: return "a socket";
    case T::symlink: return "a symbolic link";
    default: return "a special file";
    }
}

}  // namespace pelagon::io
