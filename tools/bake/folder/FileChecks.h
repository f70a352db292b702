// Whether files hold what a record says they hold: their size first, then the
// SHA-256 of their bytes. Files are read by several threads at once (reading
// and hashing is all a check does; no ocean is made).
//
// A file that is absent, or of other bytes, does not match: its frame is made
// again. A file that is there but cannot be read (no permission, no file
// descriptor free, an I/O error, a folder in its place) is a fault of the
// machine, not of the bake: making the frame again would not mend it, so the
// check says why instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelagon::bake {

struct FileCheck {
    std::string path;
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> digest{};
    bool matches = false;    // the result
    std::string unreadable{};  // or the system's reason it could not be read ("Permission denied")
};

// Checks every file with up to `threads` threads. A stop signal (StopSignals.h)
// ends the checks early; the files not checked then do not match.
void checkFiles(std::vector<FileCheck>& files, int threads);

// The first of the files that could not be read, as one line: cannot read
// "DIR/ocean.0003.obj": Permission denied.
std::optional<std::string> unreadableFile(const std::vector<FileCheck>& files);

}  // namespace pelagon::bake
