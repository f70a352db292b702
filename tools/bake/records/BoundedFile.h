// Reading one of the bake's own files back (a part's record or journal,
// bake.json): only a regular file, and at most a bound. The file is opened
// without blocking, so that a FIFO without a writer does not hold the open, and
// its kind and size are taken from the open file before a byte is read: a FIFO,
// a device, a folder or a socket is refused at once, and so is a file larger
// than the bound (a device that never ends is never read).
#pragma once

#include <cstdint>
#include <string>

namespace pelagon::bake {

// What reading one of the bake's files gave. Damaged: the file is there but
// does not hold what it must (the readers of RecordFiles.h say where);
// Refused: not a regular file, larger than its bound, or the system cannot
// read it. Every outcome but Read and Absent comes with one line that names the
// file.
enum class FileRead { Absent, Read, Damaged, Refused };

// The whole file at path into text when it is a regular file of at most limit
// bytes; Absent when there is no such file, else Refused with why.
FileRead readBoundedFile(const std::string& path, std::uint64_t limit, std::string& text, std::string& why);

}  // namespace pelagon::bake
