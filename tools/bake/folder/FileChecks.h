// Whether files hold what a record says they hold: their size first, then the
// SHA-256 of their bytes. Files are read by several threads at once, the
// largest first (reading and hashing is all a check does; no ocean is made).
// A check of the listing alone reads no bytes: the file is there with its
// recorded size and, where the record holds one, its modification time
// (what a gather trusts of a part that hashed and synced the file itself).
//
// A file that is absent, or of other bytes, does not match: its frame is made
// again. A file that is there but cannot be read (no permission, no file
// descriptor free, an I/O error, a folder in its place) is a fault of the
// machine, not of the bake: making the frame again would not mend it, so the
// check says why instead.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelagon::bake {

// Why a file does not match.
enum class FileFault { None, Missing, Size, Modified, Bytes };

struct FileCheck {
    std::string path;
    std::uint64_t bytes = 0;
    std::array<std::uint8_t, 32> digest{};
    std::optional<std::int64_t> modified{};  // as recorded, when it was
    bool matches = false;    // the result
    std::string unreadable{};  // or the system's reason it could not be read ("Permission denied")
    FileFault fault = FileFault::None;
    std::uint64_t found = 0;  // the size found, for FileFault::Size
};

enum class CheckDepth { Listing, Bytes };

// Checks every file with up to `threads` threads. A stop signal (StopSignals.h)
// ends the checks early; the files not checked then do not match.
void checkFiles(std::vector<FileCheck>& files, int threads, CheckDepth depth = CheckDepth::Bytes);

// Calls each(i, t) for every i below count, on up to `threads` threads (this
// one among them; t, below the count of threads, says which, for scratch kept
// per thread), each taking the next i in turn; none is taken once a stop
// signal came (StopSignals.h).
void forEachOnThreads(std::size_t count, int threads, const std::function<void(std::size_t, int)>& each);
// The threads forEachOnThreads runs for count items.
int threadsFor(std::size_t count, int threads);

// What is wrong with a file that does not match: "missing", "100 bytes, not
// 120", "modified since it was recorded", "other bytes than recorded".
std::string faultText(const FileCheck& file);

// The file's modification time in nanoseconds since 1970 (UTC); nothing when
// the file system gives none.
std::optional<std::int64_t> modificationTime(const std::string& path);

// The first of the files that could not be read, as one line: cannot read
// "DIR/ocean.0003.obj": Permission denied.
std::optional<std::string> unreadableFile(const std::vector<FileCheck>& files);

}  // namespace pelagon::bake
