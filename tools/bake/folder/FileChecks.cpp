/*
 * Compares files on disk with their recorded size, modification time and SHA-256. checkFiles hands
 * out indices through forEachOnThreads, and checkFile settles one entry, going from the cheapest
 * test to the hash. Each entry is written by one thread only, so the list needs no lock. The
 * outcome stays in the entry, where faultText puts a mismatch into words and unreadableFile looks
 * for a file the system would not let be read.
 */
#include "tools/bake/folder/FileChecks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/Sha256.h"
#include "tools/bake/job/StopSignals.h"

namespace pelagon::bake {
namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// The SHA-256 of a file's bytes and their count; else the errno of the failure.
int digestFile(const std::string& path, std::array<std::uint8_t, 32>& digest, std::uint64_t& bytes) {
    std::FILE* file = io::OpenStream(path, "rb");
    if (!file) return errno;
    io::Sha256 sha;
    std::vector<char> buffer(1 << 20);
    bytes = 0;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        sha.update(buffer.data(), n);
        bytes += n;
    }
    // fread returns 0 both at the end and on an error, so ferror tells them apart. EIO stands in
    // when errno is 0, as a result of 0 means success to the caller.
    const int err = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    digest = sha.finish();
    return err;
}

// The fault is set ahead of each test to what a return at that point would mean, so an early
// return leaves the right one behind.
void checkFile(FileCheck& f, CheckDepth depth) {
    namespace fs = std::filesystem;
    std::error_code failed;
    f.matches = false;
    f.fault = FileFault::Missing;
    const fs::file_status status = fs::status(io::FsPath(f.path), failed);
    // Tested before failed, because an absent file may set the error code too and would then pass
    // for unreadable.
    if (status.type() == fs::file_type::not_found) return;  // absent: made again
    if (failed) {
        f.unreadable = failed.message();
        return;
    }
    if (status.type() == fs::file_type::directory) {
        f.unreadable = reason(EISDIR);
        return;
    }
    // A FIFO or a device holds no frame the bake recorded.
    if (status.type() != fs::file_type::regular) return;
    const std::uintmax_t size = fs::file_size(io::FsPath(f.path), failed);
    if (failed) return;
    f.fault = FileFault::Size;
    f.found = size;
    if (size != f.bytes) return;
    if (depth == CheckDepth::Listing) {
        f.fault = FileFault::Modified;
        // Without a recorded time the size alone decides. A time that cannot be read now compares
        // unequal to a recorded one, so the file does not match.
        if (f.modified && modificationTime(f.path) != f.modified) return;
        f.fault = FileFault::None;
        f.matches = true;
        return;
    }
    std::array<std::uint8_t, 32> digest{};
    std::uint64_t bytes = 0;
    const int err = digestFile(f.path, digest, bytes);
    f.fault = FileFault::Missing;
    if (err == ENOENT) return;  // removed since it was seen: absent
    if (err != 0) {
        f.unreadable = reason(err);
        return;
    }
    f.found = bytes;
    // The bytes are counted again while hashing, as the file may have changed since its size was
    // taken; a new length is reported as Size, not Bytes.
    f.fault = bytes != f.bytes ? FileFault::Size : digest != f.digest ? FileFault::Bytes : FileFault::None;
    f.matches = f.fault == FileFault::None;
}

}  // namespace

void checkFiles(std::vector<FileCheck>& files, int threads, CheckDepth depth) {
    // The largest first, so that a point cache of gigabytes is not the last
    // file one thread starts while the others have finished.
    std::vector<std::size_t> order(files.size());
    // Indices are sorted rather than the entries, so the caller's list keeps its order.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (depth == CheckDepth::Bytes)
        std::stable_sort(order.begin(), order.end(),
                         [&files](std::size_t a, std::size_t b) { return files[a].bytes > files[b].bytes; });
    forEachOnThreads(files.size(), threads, [&](std::size_t i, int) { checkFile(files[order[i]], depth); });
}

int threadsFor(std::size_t count, int threads) {
    // At least one thread and no more than there are items: 8 threads for 3 files give 3, while 0
    // files or 0 threads give 1.
    return int(std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(std::max(threads, 1)), count)));
}

void forEachOnThreads(std::size_t count, int threads, const std::function<void(std::size_t, int)>& each) {
    std::atomic<std::size_t> next{0};
    auto work = [&](int t) {
        // The atomic counter gives each index to one thread. Every thread stops at the first value
        // not below count.
        for (std::size_t i = next++; i < count; i = next++) {
            if (StopSignals::received() != 0) return;
            each(i, t);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threadsFor(count, threads); ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread& t : pool) t.join();
}

std::string faultText(const FileCheck& file) {
    switch (file.fault) {
        case FileFault::None: return "matches";
        case FileFault::Missing: return "missing";
        case FileFault::Size:
            return std::to_string(file.found) + " bytes, not " + std::to_string(file.bytes);
        case FileFault::Modified: return "modified since it was recorded";
        case FileFault::Bytes: return "other bytes than recorded";
    }
    return "";
}

std::optional<std::int64_t> modificationTime(const std::string& path) {
    std::error_code failed;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(io::FsPath(path), failed);
    if (failed) return std::nullopt;
    // As nanoseconds since 1970 (UTC). The file clock's own epoch differs
    // between libraries, by whole seconds from the system clock's: the
    // difference of the two clocks' readings now, rounded to the second.
    using namespace std::chrono;
    // Worked out once per process. Rounding drops the tiny delay between the two clock readings,
    // which would otherwise shift the times from run to run and break the exact comparison with a
    // recorded one. If the file clock reads 1000 s when the system clock reads 1600 s, the offset
    // is -600, and a file time of 990 s becomes 1590 s.
    static const std::int64_t epochSeconds = [] {
        const double apart =
            duration<double>(std::filesystem::file_time_type::clock::now().time_since_epoch()).count() -
            duration<double>(system_clock::now().time_since_epoch()).count();
        return std::int64_t(std::llround(apart));
    }();
    return duration_cast<nanoseconds>(time.time_since_epoch()).count() - epochSeconds * 1000000000;
}

std::optional<std::string> unreadableFile(const std::vector<FileCheck>& files) {
    for (const FileCheck& f : files) {
        if (!f.unreadable.empty()) return "cannot read " + io::quote(f.path) + ": " + f.unreadable;
    }
    return std::nullopt;
}

}  // namespace pelagon::bake
