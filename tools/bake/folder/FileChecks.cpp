#include "tools/bake/folder/FileChecks.h"

#include <algorithm>
#include <atomic>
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
    const int err = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    digest = sha.finish();
    return err;
}

void checkFile(FileCheck& f) {
    namespace fs = std::filesystem;
    std::error_code failed;
    const fs::file_status status = fs::status(io::FsPath(f.path), failed);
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
    if (failed || size != f.bytes) return;
    std::array<std::uint8_t, 32> digest{};
    std::uint64_t bytes = 0;
    const int err = digestFile(f.path, digest, bytes);
    if (err == ENOENT) return;  // removed since it was seen: absent
    if (err != 0) {
        f.unreadable = reason(err);
        return;
    }
    f.matches = bytes == f.bytes && digest == f.digest;
}

}  // namespace

void checkFiles(std::vector<FileCheck>& files, int threads) {
    std::atomic<std::size_t> next{0};
    auto work = [&files, &next] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            if (StopSignals::received() != 0) return;
            checkFile(files[i]);
        }
    };
    const int count = std::max(1, std::min<int>(threads, int(files.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < count; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

std::optional<std::string> unreadableFile(const std::vector<FileCheck>& files) {
    for (const FileCheck& f : files) {
        if (!f.unreadable.empty()) return "cannot read " + io::quote(f.path) + ": " + f.unreadable;
    }
    return std::nullopt;
}

}  // namespace pelagon::bake
