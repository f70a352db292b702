/*
 * Compares files with their recorded size and SHA-256, sharing the list out among threads through
 * one atomic counter.
 */
#include "tools/bake/FileChecks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "io/Sha256.h"
#include "tools/bake/StopSignals.h"

namespace pelagon::bake {

bool digestFile(const std::string& path, std::array<std::uint8_t, 32>& digest, std::uint64_t& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    io::Sha256 sha;
    std::vector<char> buffer(1 << 20);
    bytes = 0;
    std::size_t n;
    // fread returns 0 at the end of the file and on an error alike; ferror below tells them apart.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        sha.update(buffer.data(), n);
        bytes += n;
    }
    const bool read = !std::ferror(file);
    std::fclose(file);
    digest = sha.finish();
    return read;
}

void checkFiles(std::vector<FileCheck>& files, int threads) {
    std::atomic<std::size_t> next{0};
    auto work = [&files, &next] {
        // Each index is handed out once, so no two threads touch the same FileCheck and the
        // results need no lock.
        for (std::size_t i = next++; i < files.size(); i = next++) {
            if (StopSignals::received() != 0) return;
            FileCheck& f = files[i];
            std::error_code failed;
            const std::uintmax_t size = std::filesystem::file_size(f.path, failed);
            // A wrong size settles the matter without reading the file; `matches` is then left as
            // the caller set it.
            if (failed || size != f.bytes || !std::filesystem::is_regular_file(f.path, failed)) continue;
            std::array<std::uint8_t, 32> digest{};
            std::uint64_t bytes = 0;
            f.matches = digestFile(f.path, digest, bytes) && bytes == f.bytes && digest == f.digest;
        }
    };
    const int count = std::max(1, std::min<int>(threads, int(files.size())));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share itself.
    for (int t = 1; t < count; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

}  // namespace pelagon::bake
