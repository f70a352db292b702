// Whether files hold what a record says they hold: their size first, then the
// SHA-256 of their bytes. Files are read by several threads at once (reading
// and hashing is all a check does; no ocean is made).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pelagon::bake {

struct FileCheck {
    std::string path;
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> digest{};
    bool matches = false;  // the result
};

// Checks every file with up to `threads` threads. A stop signal (StopSignals.h)
// ends the checks early; the files not checked then do not match.
void checkFiles(std::vector<FileCheck>& files, int threads);

// The SHA-256 of a file's bytes and their count; false when it cannot be read.
bool digestFile(const std::string& path, std::array<std::uint8_t, 32>& digest, std::uint64_t& bytes);

}  // namespace pelagon::bake
