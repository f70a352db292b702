/*
 * Builds the chosen point caches as temporaries from the parts' point stores, then renames them
 * into place. On request, build first hashes the slots against their recorded digests on several
 * threads; it then makes one pass over the frames in order and feeds each sample to the open
 * caches through their HashingSinks. commit belongs after a build that returned true with no part
 * damaged, since it takes sizes and digests from those sinks. The list of open caches is the state
 * they share, and a new build drops it.
 */
#include "tools/bake/folder/PointCacheFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "io/AtomicFile.h"
#include "io/Sha256.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/folder/HashingSink.h"
#include "tools/bake/job/StopSignals.h"

namespace pelagon::bake {

// One cache being written. The sink keeps a reference to file, so the object stays at one address
// behind its shared_ptr, and sink, declared later, is destroyed first.
struct PointCacheFiles::Cache {
    const OutputRow* row = nullptr;
    formats::PointCacheLayout layout;
    io::AtomicFile file;
    std::unique_ptr<HashingSink> sink;
    std::string digest;
    std::uint64_t size = 0;
};

formats::PointCacheLayout cacheLayout(formats::PointCacheFormat format, std::int32_t points,
                                      const FrameSelection& selection) {
    const std::vector<BakeFrame>& frames = selection.frames;
    switch (format) {
        case formats::PointCacheFormat::Pc2:
            return formats::pc2Layout(points, frames.empty() ? 0.0f : float(frames.front().number), 1.0f,
                                      std::int32_t(frames.size()));
        case formats::PointCacheFormat::Mdd: {
            std::vector<float> times;
            // Divided as doubles and narrowed last, so the tick count is not rounded to a float
            // before the division.
            for (const BakeFrame& f : frames) times.push_back(float(double(f.tick) / double(TIME_TICKSPERSEC)));
            return formats::mddLayout(points, std::move(times));
        }
    }
    return {};
}

namespace {

// A slot's PC2 sample (little-endian floats) back as points.
void pointsOfSample(const std::string& sample, std::vector<Point3>& points) {
    // Three floats of 4 bytes make a point: 36 bytes give 3 points, and a remainder shorter than
    // 12 bytes is dropped.
    points.resize(sample.size() / 12);
    const auto* bytes = reinterpret_cast<const unsigned char*>(sample.data());
    for (std::size_t i = 0; i < points.size(); ++i) {
        float xyz[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned char* b = bytes + 12 * i + 4 * std::size_t(c);
            // Put together by shifts, so the result does not depend on the host's byte order: the
            // bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
            const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                       std::uint32_t(b[3]) << 24;
            std::memcpy(&xyz[c], &bits, 4);
        }
        points[i] = Point3(xyz[0], xyz[1], xyz[2]);
    }
}

}  // namespace

bool PointCacheFiles::build(const BakePlan& plan, std::int32_t points, const std::vector<PointSource>& frames,
                            bool write, std::uint32_t kinds, bool check, int threads, std::vector<int>& damaged,
                            std::string& error) {
    caches.clear();
    auto fails = [&damaged](int part) {
        if (std::find(damaged.begin(), damaged.end(), part) == damaged.end()) damaged.push_back(part);
    };
    if (check) {
        // Every slot against its digest first, by several threads (reading and
        // hashing is all this is); a slot that cannot be read (a short store)
        // fails like one that reads wrong.
        std::vector<char> matches(frames.size(), 0);
        // One buffer per thread, reused from slot to slot. The results above are chars because
        // threads that set neighbouring elements of a vector<bool> would race.
        std::vector<std::string> samples(std::size_t(threadsFor(frames.size(), threads)));
        forEachOnThreads(frames.size(), threads, [&](std::size_t i, int t) {
            std::string& sample = samples[std::size_t(t)];
            std::string unread;
            const PointSource& source = frames[i];
            if (!source.store->read(source.slot, sample, unread)) return;
            io::Sha256 sha;
            sha.update(sample.data(), sample.size());
            matches[i] = sha.finish() == source.digest;
        });
        // Collected on the calling thread, so fails needs no lock; it names a part once however
        // many of its slots fail.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (!matches[i]) fails(frames[i].part);
        }
    }
    if (StopSignals::received() != 0) {
        error = "stopped";
        return false;
    }
    std::sort(damaged.begin(), damaged.end());
    // Parts the caller had put into damaged before the call also keep the caches from being
    // written.
    if (!write || !damaged.empty()) return true;

    for (const OutputRow& row : kOutputs) {
        // One bit per kind: a row whose kind has the value 2 is written only when kinds has the
        // bit 1 << 2, that is 4.
        if (row.writer != OutputWriter::PointCache || !row.chosen(plan.formats) ||
            !((kinds >> static_cast<int>(row.kind)) & 1u))
            continue;
        auto cache = std::make_shared<Cache>();
        cache->row = &row;
        cache->layout = cacheLayout(row.cache, points, plan.selection);
        if (!cache->file.open(plan.outputPath(row.name))) {
            error = cache->file.error();
            return false;
        }
        cache->sink = std::make_unique<HashingSink>(cache->file);
        const std::string header = formats::pointCacheHeader(cache->layout);
        // The header goes through the sink as well, so the digest and the byte count cover the
        // whole file.
        if (!cache->sink->write(header.data(), header.size())) {
            error = cache->file.error();
            return false;
        }
        caches.push_back(cache);
    }
    std::string sample, unread;
    std::vector<Point3> vertices;
    for (const PointSource& source : frames) {
        if (StopSignals::received() != 0) {
            error = "stopped";
            return false;
        }
        if (!source.store->read(source.slot, sample, unread)) {
            // The loop then goes on without caches and reads the remaining frames only to name
            // other parts whose slots cannot be read. build still returns true, with files() at 0.
            caches.clear();  // the temporaries go
            fails(source.part);
            continue;
        }
        for (const std::shared_ptr<Cache>& cache : caches) {
            std::string bytes;
            if (cache->layout.format == formats::PointCacheFormat::Pc2) {
                bytes = sample;  // a slot is a PC2 sample already
            } else {
                pointsOfSample(sample, vertices);
                bytes = formats::pointCacheFrame(cache->layout, vertices.data(), std::int32_t(vertices.size()));
            }
            if (!cache->sink->write(bytes.data(), bytes.size())) {
                error = cache->file.error();
                return false;
            }
        }
    }
    std::sort(damaged.begin(), damaged.end());
    return true;
}

bool PointCacheFiles::commit(std::vector<SidecarOutput>& outputs, std::string& error) {
    for (const std::shared_ptr<Cache>& cache : caches) {
        cache->size = cache->sink->bytes();
        const std::array<std::uint8_t, 32> digest = cache->sink->digest();
        // An entry is appended only once its file is in place. When a later cache fails, the ones
        // before it stay renamed and their entries stay in outputs.
        if (!cache->file.commit()) {
            error = cache->file.error();
            return false;
        }
        outputs.push_back({cache->row->name, cache->row->format, cache->row->holds, std::nullopt, cache->size,
                           io::toHex(digest.data(), digest.size())});
    }
    return true;
}

std::uint64_t PointCacheFiles::bytes() const {
    std::uint64_t total = 0;
    for (const std::shared_ptr<Cache>& cache : caches) total += cache->sink ? cache->sink->bytes() : 0;
    return total;
}

}  // namespace pelagon::bake
