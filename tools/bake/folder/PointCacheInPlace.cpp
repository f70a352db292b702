/*
 * Lets parts write frames straight into shared cache files and completes those files with little
 * hashing left for the end. After open has pointed the plan at the files and a part is recorded,
 * extendCacheChain hashes that part's bytes onto the SHA-256 states saved by the part before, and
 * leaves a link file for the next. gatherCaches copies in the frames of parts that kept stores,
 * resumes from the furthest link that agrees with the records, hashes the rest and moves the files
 * into the folder. SHA-256 reads front to back, so links can only grow in part order.
 */
#include "tools/bake/folder/PointCacheInPlace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "io/AtomicFile.h"
#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/Sha256.h"
#include "io/Sha256State.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/folder/PointCacheFiles.h"
#include "tools/bake/job/StopSignals.h"
#include "tools/bake/records/BoundedFile.h"
#include "tools/bake/records/RecordFiles.h"
#include "tools/bake/records/RecordSeal.h"

namespace pelagon::bake {
namespace {

using json = nlohmann::ordered_json;
using Digest = std::array<std::uint8_t, 32>;

// The bound readLink gives readBoundedFile, 65536. A link holds one digest and one hash state per
// cache, so it does not grow with the number of frames.
constexpr std::uint64_t kLinkBound = 1 << 16;

// A cache has the same file name here as in the bake folder, so finishing it is a move from one
// folder to the other.
std::string inPlacePath(const std::string& partsDir, const OutputRow& row) { return io::JoinPath(partsDir, row.name); }

// A pass's reports, from any of its threads, one at a time.
class PassProgress {
public:
    explicit PassProgress(ByteProgress* sink) : to(sink) {}
    void begin(const std::vector<const OutputRow*>& rows, std::uint64_t total) {
        // Without a sink, or with nothing to count, begun stays false and add and end do nothing.
        if (!to || total == 0) return;
        std::string label = "writing";
        for (std::size_t c = 0; c < rows.size(); ++c) label += std::string(c == 0 ? " " : ", ") + rows[c]->name;
        to->beginBytes(label, total);
        begun = true;
    }
    void add(std::uint64_t bytes) {
        // begun is read without the lock, so begin and end must run while no other thread is
        // adding.
        if (!begun) return;
        std::lock_guard<std::mutex> hold(lock);
        to->advanceBytes(bytes);
    }
    void end() {
        if (begun) to->endBytes();
        begun = false;
    }
    // Ends the bar on the early returns of a pass. After an explicit end begun is false, so
    // endBytes is not called twice.
    ~PassProgress() { end(); }

private:
    // Borrowed, and null when no progress is wanted.
    ByteProgress* to;
    bool begun = false;
    std::mutex lock;
};

// Bytes [from, to) of the file into each hash; false when they cannot all be
// read.
bool hashRange(const std::string& path, std::uint64_t from, std::uint64_t to, io::Sha256State* chained,
               io::Sha256* whole, PassProgress& progress) {
    std::ifstream in(io::FsPath(path), std::ios::binary);
    if (!in) return false;
    in.seekg(std::streamoff(from));
    std::vector<char> buffer(std::size_t(1) << 20);
    // left is unsigned, so to must not lie below from. A range of 2.5 MiB is read as 1, 1 and 0.5
    // MiB.
    for (std::uint64_t left = to - from; left > 0;) {
        // A stop and a short read both come back as false. The hashes have then taken in only some
        // of the bytes, and the caller must drop them.
        if (StopSignals::received() != 0) return false;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), std::streamsize(n))) return false;
        if (chained) chained->update(buffer.data(), n);
        if (whole) whole->update(buffer.data(), n);
        progress.add(n);
        left -= n;
    }
    return true;
}

// The frames of a record in order, when it is a complete record of a part
// written in place that holds every frame's points.
bool inPlaceFrames(const PartRecord& record, FrameSpan span, std::vector<const FrameResult*>& frames) {
    frames.clear();
    if (!record.complete || !record.inPlace || record.frames.size() != span.size()) return false;
    for (const FrameResult& f : record.frames) {
        if (!f.hasPoints || !span.contains(std::size_t(f.index))) return false;
        // Pointers into record.frames: the record must outlive the list and stay unchanged while
        // it is used.
        frames.push_back(&f);
    }
    // The order in the record is not relied on, while framesDigest gives another value for another
    // order.
    std::sort(frames.begin(), frames.end(), [](const FrameResult* a, const FrameResult* b) { return a->index < b->index; });
    return true;
}

// The digest a link holds of its parts' frames: the one before it and the
// part's own frame digests, in frame order.
Digest framesDigest(const Digest& before, const std::vector<const FrameResult*>& frames) {
    // Each value takes in the one before it, so a changed frame digest in part 1 also changes the
    // values of parts 2, 3 and on. One comparison at part 3 therefore covers the frames of parts 1
    // to 3.
    io::Sha256 sha;
    sha.update(before.data(), before.size());
    for (const FrameResult* f : frames) sha.update(f->points.data(), f->points.size());
    return sha.finish();
}

// Where the hashing of the caches stands after some part's last frame, and the digest that tells
// which frames went in. states[c] belongs to rows[c], so a link is only meaningful with the row
// list it was made for.
struct Link {
    Digest frames{};
    std::vector<std::unique_ptr<io::Sha256State>> states;  // one per cache row
};

// The chain's start: each cache's header hashed, no frames.
Link chainStart(const BakePlan& plan, const std::vector<const OutputRow*>& rows, std::int32_t points) {
    Link start;
    for (const OutputRow* row : rows) {
        auto state = std::make_unique<io::Sha256State>();
        // The header is computed and not read from the file, so parts can be hashed long before
        // gatherCaches writes it there.
        const std::string header = formats::pointCacheHeader(cacheLayoutOf(plan, *row, points));
        state->update(header.data(), header.size());
        start.states.push_back(std::move(state));
    }
    return start;
}

// Reads a part's link back. A missing file, a failed unseal, another part's name and a state that
// does not load all give false alike. link may be half filled by then, so a caller passes one it
// can throw away.
bool readLink(const std::string& partsDir, PartOf part, const std::vector<const OutputRow*>& rows, Link& link) {
    std::string text, why;
    const std::string path = io::JoinPath(partsDir, chainName(part));
    if (readBoundedFile(path, kLinkBound, text, why) != FileRead::Read) return false;
    try {
        json doc = json::parse(text);
        if (!doc.is_object() || !unseal(doc, io::Place(path).top(), why)) return false;
        if (doc.value("part", "") != part.text()) return false;
        const std::string frames = doc.at("frames").get<std::string>();
        if (frames.size() != 64) return false;
        // Two hex digits make a byte: for i = 1 these are characters 2 and 3, and "1f" gives 31.
        // stoul throws when it finds no digit, which the catch below turns into false.
        for (std::size_t i = 0; i < 32; ++i) link.frames[i] = std::uint8_t(std::stoul(frames.substr(2 * i, 2), nullptr, 16));
        link.states.clear();
        for (const OutputRow* row : rows) {
            auto state = std::make_unique<io::Sha256State>();
            // at throws when the link has no entry for a row, so a link made without one of the
            // chosen caches counts as unreadable.
            if (!state->load(doc.at("caches").at(row->name).get<std::string>())) return false;
            link.states.push_back(std::move(state));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool writeLink(const std::string& partsDir, PartOf part, const std::vector<const OutputRow*>& rows, const Link& link) {
    json doc;
    doc["part"] = part.text();
    doc["frames"] = io::toHex(link.frames.data(), link.frames.size());
    json caches = json::object();
    for (std::size_t c = 0; c < rows.size(); ++c) caches[rows[c]->name] = link.states[c]->save();
    doc["caches"] = caches;
    // The reason for a failed write is dropped, because a link only saves work: gatherCaches
    // hashes whatever no link covers.
    std::string ignored;
    return io::WriteFileAtomically(io::JoinPath(partsDir, chainName(part)), sealed(std::move(doc)).dump() + "\n", ignored);
}

// The bytes of a part's frames in one cache.
std::uint64_t partBytes(const BakePlan& plan, const OutputRow& row, std::int32_t points, FrameSpan span) {
    // The span is half-open. PC2 with 100 points takes 1200 bytes a frame, so the frames from 10
    // up to 20 give 12000. For the last part, span.end is the frame count, and frameOffset then
    // gives the end of the last frame.
    const formats::PointCacheLayout layout = cacheLayoutOf(plan, row, points);
    return layout.frameOffset(std::int32_t(span.end)) - layout.frameOffset(std::int32_t(span.begin));
}

// Part k's frames of every cache hashed onto the link, the caches on threads
// of their own.
bool hashPart(const BakePlan& plan, const std::string& partsDir, const std::vector<const OutputRow*>& rows,
              std::int32_t points, FrameSpan span, int threads, Link& link, PassProgress& progress) {
    // One char per cache and not a vector<bool>, whose neighbouring elements two threads could not
    // set at once. Each thread also updates only its own cache's state in link.
    std::vector<char> hashed(rows.size(), 0);
    forEachOnThreads(rows.size(), threads, [&](std::size_t c, int) {
        const formats::PointCacheLayout layout = cacheLayoutOf(plan, *rows[c], points);
        hashed[c] = hashRange(inPlacePath(partsDir, *rows[c]), layout.frameOffset(std::int32_t(span.begin)),
                              layout.frameOffset(std::int32_t(span.end)), link.states[c].get(), nullptr, progress);
    });
    // When one cache fails, the states no longer stand at the same frame, so the link must not be
    // written or extended after false.
    return std::find(hashed.begin(), hashed.end(), 0) == hashed.end();
}

}  // namespace

// Picks the chosen cache rows in the order of kOutputs. Files, hash states, start offsets and
// digests are all indexed by this order, so code that pairs them must take its rows from here.
std::vector<const OutputRow*> cacheRows(const BakePlan& plan) {
    std::vector<const OutputRow*> rows;
    for (const OutputRow& row : kOutputs) {
        if (row.writer == OutputWriter::PointCache && row.chosen(plan.formats)) rows.push_back(&row);
    }
    return rows;
}

formats::PointCacheLayout cacheLayoutOf(const BakePlan& plan, const OutputRow& row, std::int32_t points) {
    return cacheLayout(row.cache, points, plan.selection);
}

bool InPlaceCaches::open(BakePlan& plan, const std::string& partsDir, std::int32_t points, std::string& error) {
    rows = cacheRows(plan);
    files.clear();
    for (const OutputRow* row : rows) {
        const formats::PointCacheLayout layout = cacheLayoutOf(plan, *row, points);
        auto file = std::make_unique<PointStore>();
        // Header length and file size come from the whole selection and not from one part's
        // frames, so the parts agree on where each frame lies.
        if (!file->openInPlace(inPlacePath(partsDir, *row), points, layout.headerBytes(),
                               layout.format == formats::PointCacheFormat::Mdd, layout.fileBytes(), error))
            return false;
        files.push_back(std::move(file));
    }
    // With a single cache chosen, that one becomes plan.store whatever its format, and mddStore is
    // set only for a second one. The plan borrows both pointers, so this object must outlive their
    // use.
    plan.store = files.empty() ? nullptr : files[0].get();
    plan.mddStore = files.size() > 1 ? files[1].get() : nullptr;
    // Slots in a cache are numbered over the whole bake and not from the part's first frame: frame
    // 40 is slot 40 for whichever part writes it.
    plan.storeFirstIndex = 0;
    return true;
}

std::vector<std::string> InPlaceCaches::paths() const {
    std::vector<std::string> list;
    for (const auto& f : files) list.push_back(f->path());
    return list;
}

void extendCacheChain(const BakePlan& plan, const std::string& partsDir, PartOf part, std::int32_t points,
                      int threads, ByteProgress* progress) {
    const std::vector<const OutputRow*> rows = cacheRows(plan);
    // Without a SHA-256 whose state can be saved there is no chain, and gatherCaches hashes the
    // files from their first byte.
    if (!io::Sha256State::available() || rows.empty()) return;
    Link link;
    // Parts count from 1, and only the first can start without a link. If part 3 ends before link
    // 2 exists it stops here; whoever writes link 2 later finds the record of part 3 and hashes
    // its frames too.
    if (part.index == 1) link = chainStart(plan, rows, points);
    else if (!readLink(partsDir, {part.index - 1, part.count}, rows, link)) return;  // its part carries on
    const std::size_t frameCount = plan.selection.frames.size();
    // The bar's bytes: this part's and those of the parts after it recorded
    // already (one recorded meanwhile adds its own).
    PassProgress reports(progress);
    std::uint64_t total = 0;
    for (int k = part.index; k <= part.count; ++k) {
        const PartOf next{k, part.count};
        PartRecord record;
        std::string why;
        // The first later part without a readable record ends the sum. Of 4 parts, when part 2
        // ends with part 3 recorded and part 4 not, the total covers parts 2 and 3.
        if (k > part.index && readPartRecord(partsDir, next, plan, record, why) != FileRead::Read) break;
        for (const OutputRow* row : rows) total += partBytes(plan, *row, points, framesOfPart(frameCount, next));
    }
    reports.begin(rows, total);
    for (int k = part.index; k <= part.count; ++k) {
        const PartOf next{k, part.count};
        const FrameSpan span = framesOfPart(frameCount, next);
        PartRecord record;
        std::string why;
        std::vector<const FrameResult*> frames;
        // A part not yet recorded carries the chain on from here when it is.
        if (readPartRecord(partsDir, next, plan, record, why) != FileRead::Read || !inPlaceFrames(record, span, frames))
            return;
        // link is a running value: after this round it covers parts 1 to k. The part's digests
        // come from its record, while the states take the bytes in the files.
        link.frames = framesDigest(link.frames, frames);
        // Saved after each part, so a stop or a failure loses only the part in hand; the links
        // written before it remain usable.
        if (!hashPart(plan, partsDir, rows, points, span, threads, link, reports) ||
            !writeLink(partsDir, next, rows, link))
            return;
    }
}

bool gatherCaches(const BakePlan& plan, const std::string& partsDir, const std::vector<PartRecord>& records,
                  std::int32_t points, bool verify, int threads, std::vector<int>& damaged, CacheGather& made,
                  std::string& error, ByteProgress* progress) {
    namespace fs = std::filesystem;
    const std::vector<const OutputRow*> rows = cacheRows(plan);
    if (rows.empty()) return true;
    // Parts count from 1 and the vector from 0, so part k is records[k - 1] throughout.
    const int count = int(records.size());
    const std::size_t frameCount = plan.selection.frames.size();
    // Parts named already (their files failed) are read all the same, and
    // nothing is written while any is named.
    auto fails = [&damaged](int k) {
        if (std::find(damaged.begin(), damaged.end(), k) == damaged.end()) damaged.push_back(k);
    };
    const std::size_t namedBefore = damaged.size();
    // One bake may mix both kinds of part. Links are used only when all parts wrote in place,
    // since a part that kept a store has no bytes in the files until it is copied below.
    bool anyInPlace = false, allInPlace = true;
    for (const PartRecord& r : records) {
        anyInPlace |= r.inPlace;
        allInPlace &= r.inPlace;
    }
    // The caches the parts wrote into must be there whole. A gather that
    // stopped after renaming a cache into the folder left it there: it comes
    // back (the same bytes, its header the one written again).
    if (anyInPlace) {
        for (const OutputRow* row : rows) {
            std::error_code failed;
            const std::string path = inPlacePath(partsDir, *row), target = plan.outputPath(row->name);
            // Moved back only when the parts folder has nothing of that name and the file in the
            // bake folder has exactly the expected size. A failed rename needs no report here,
            // because the next loop finds the cache missing.
            if (fs::symlink_status(io::FsPath(path), failed).type() == fs::file_type::not_found &&
                fs::is_regular_file(fs::symlink_status(io::FsPath(target), failed)) &&
                fs::file_size(io::FsPath(target), failed) == cacheLayoutOf(plan, *row, points).fileBytes())
                fs::rename(io::FsPath(target), io::FsPath(path), failed);
        }
        for (const OutputRow* row : rows) {
            std::error_code failed;
            const fs::path path = io::FsPath(inPlacePath(partsDir, *row));
            const bool whole = fs::is_regular_file(fs::symlink_status(path, failed)) &&
                               fs::file_size(path, failed) == cacheLayoutOf(plan, *row, points).fileBytes() && !failed;
            if (whole) continue;
            // One file holds frames of all the parts that wrote in place, so when it is missing or
            // has the wrong size each of them has to be named.
            for (int k = 1; k <= count; ++k) {
                if (records[std::size_t(k - 1)].inPlace) fails(k);
            }
        }
        if (damaged.size() > namedBefore) return true;  // no frame of theirs to read
    }
    if (!anyInPlace) {
        // Nothing of the parts' is in such a file: one left by anything else goes.
        for (const OutputRow* row : rows) {
            std::error_code ignored;
            // symlink_status does not follow a link, so only a regular file is removed, never what
            // a link of that name points to.
            if (fs::is_regular_file(fs::symlink_status(io::FsPath(inPlacePath(partsDir, *row)), ignored)))
                fs::remove(io::FsPath(inPlacePath(partsDir, *row)), ignored);
        }
    }
    InPlaceCaches caches;
    // A copy, because open sets the store pointers of the plan it is given, and the files behind
    // them belong to caches and end with this call.
    BakePlan opened = plan;
    if (!caches.open(opened, partsDir, points, error)) return false;

    // The digests: from the furthest link that holds the frames the records
    // hold (none with verify, which hashes everything), then the rest hashed.
    Link link = chainStart(plan, rows, points);
    // The last part that link covers; 0 means the header alone.
    int from = 0;
    if (!verify && allInPlace && io::Sha256State::available()) {
        Digest expected{};
        for (int k = 1; k <= count; ++k) {
            std::vector<const FrameResult*> frames;
            // The first gap ends the search, since the expected digest of each part builds on the
            // part before it.
            if (!inPlaceFrames(records[std::size_t(k - 1)], framesOfPart(frameCount, {k, count}), frames)) break;
            expected = framesDigest(expected, frames);
            Link found;
            if (!readLink(partsDir, {k, count}, rows, found) || found.frames != expected) break;
            // Taken over one part at a time: if link 3 of 4 does not match, link stays at part 2
            // and the hashing starts with the first frame of part 3.
            link = std::move(found);
            from = k;
        }
    }
    // The bytes each cache's hash still reads.
    const bool chained = io::Sha256State::available();
    std::vector<std::uint64_t> starts;
    std::uint64_t hashBytes = 0;
    for (const OutputRow* row : rows) {
        const formats::PointCacheLayout layout = cacheLayoutOf(plan, *row, points);
        // Where the reading starts. The chained states hold the header already, so with no link it
        // begins right after it. With from at 2 and parts of 10 frames, it begins at the offset of
        // frame 20. Without chaining the whole file is read from 0.
        starts.push_back(!chained ? 0
                         : from == 0 ? layout.headerBytes()
                                     : layout.frameOffset(std::int32_t(framesOfPart(frameCount, {from, count}).end)));
        hashBytes += layout.fileBytes() - starts.back();
    }
    // On the bar: the frames copied from stores, then the bytes hashed.
    std::uint64_t copyBytes = 0;
    for (int k = 1; k <= count; ++k) {
        if (records[std::size_t(k - 1)].inPlace) continue;
        for (const OutputRow* row : rows) copyBytes += partBytes(plan, *row, points, framesOfPart(frameCount, {k, count}));
    }
    PassProgress reports(progress);
    reports.begin(rows, copyBytes + hashBytes);

    // The frames of the parts that kept stores, into place; checked on the way
    // when asked (reading them is all it takes then).
    std::string sample;
    for (int k = 1; k <= count; ++k) {
        const PartRecord& r = records[std::size_t(k - 1)];
        if (r.inPlace) continue;
        const PartOf part{k, count};
        PointStore store;
        switch (store.openToRead(io::JoinPath(partsDir, pointsName(part)), points, error)) {
            case PointStore::Opened::Open: break;
            // An absent store names its part and the loop goes on with the next one (the continue
            // is the for loop's), while a store that is there but cannot be read ends the gather
            // with an error.
            case PointStore::Opened::Absent: fails(k); continue;
            case PointStore::Opened::Unreadable: return false;
        }
        const FrameSpan span = framesOfPart(frameCount, part);
        std::string unread;
        for (const FrameResult& f : r.frames) {
            if (StopSignals::received() != 0) {
                error = "stopped";
                return false;
            }
            // A store numbers its slots from the part's first frame, the caches from the bake's:
            // for a part that begins at frame 20, frame 25 is slot 5 here and slot 25 in
            // writeSample below.
            bool good = store.read(std::size_t(f.index) - span.begin, sample, unread);
            if (good && verify) {
                io::Sha256 sha;
                sha.update(sample.data(), sample.size());
                good = sha.finish() == f.points;
            }
            if (!good) {
                // The rest of this part is skipped, but later parts are still read, so one gather
                // can name several damaged parts.
                fails(k);
                break;
            }
            for (const auto& file : caches.files) {
                if (!file->writeSample(std::size_t(f.index), sample, error)) return false;
            }
            reports.add(sample.size() * caches.files.size());
        }
    }
    // Every frame written in place against its digest, by several threads.
    if (verify && anyInPlace) {
        struct Slot {
            std::size_t index;
            // Points into records, which the caller keeps alive for the whole call.
            const Digest* digest;
            int part;
        };
        std::vector<Slot> slots;
        for (int k = 1; k <= count; ++k) {
            const PartRecord& r = records[std::size_t(k - 1)];
            // Frames copied from stores were checked on their way in above, so only those written
            // in place are left.
            if (!r.inPlace) continue;
            for (const FrameResult& f : r.frames) slots.push_back({std::size_t(f.index), &f.points, k});
        }
        std::vector<char> matches(slots.size(), 0);
        std::vector<std::string> samples(std::size_t(threadsFor(slots.size(), threads)));
        forEachOnThreads(slots.size(), threads, [&](std::size_t i, int t) {
            std::string& bytes = samples[std::size_t(t)];
            std::string unread;
            bool good = true;
            // A record has one digest per frame, and each cache's copy is read back and compared
            // with that same value; one bad copy is enough to fail the part.
            for (const auto& file : caches.files) {
                good = good && file->read(slots[i].index, bytes, unread);
                io::Sha256 sha;
                sha.update(bytes.data(), bytes.size());
                good = good && sha.finish() == *slots[i].digest;
            }
            matches[i] = good;
        });
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!matches[i]) fails(slots[i].part);
        }
    }
    if (StopSignals::received() != 0) {
        error = "stopped";
        return false;
    }
    std::sort(damaged.begin(), damaged.end());
    // Returns before a header is written or a file is moved: the caches stay in the parts folder
    // and made gets no entry. true is also the result of a finished gather, so the caller has to
    // look at damaged.
    if (!damaged.empty()) return true;

    // One element per cache, so the threads below share none and need no lock.
    std::vector<Digest> digests(rows.size());
    std::vector<std::string> errors(rows.size());
    // Each cache on a thread of its own: its header, the rest of its bytes
    // hashed, then synced.
    forEachOnThreads(rows.size(), threads, [&](std::size_t c, int) {
        const formats::PointCacheLayout layout = cacheLayoutOf(plan, *rows[c], points);
        const std::string path = inPlacePath(partsDir, *rows[c]);
        // Comes before the hashing, because without chaining the hash starts at byte 0 and reads
        // the header back from the file.
        if (!caches.files[c]->writeHeader(formats::pointCacheHeader(layout), errors[c])) return;
        io::Sha256 whole;
        if (!hashRange(path, starts[c], layout.fileBytes(), chained ? link.states[c].get() : nullptr,
                       chained ? nullptr : &whole, reports)) {
            errors[c] = "cannot read " + io::quote(path) + ": it ends before its frames";
            return;
        }
        digests[c] = chained ? link.states[c]->finish() : whole.finish();
        // Synced while the file is still open and before any rename, so that the final name is not
        // given to bytes still waiting to be stored.
        caches.files[c]->sync(errors[c]);
    });
    reports.end();
    // Asked before the errors are looked at: a stop also makes hashRange return false, and would
    // otherwise be reported as a file that ends too early.
    if (StopSignals::received() != 0) {
        error = "stopped";
        return false;
    }
    for (const std::string& why : errors) {
        if (!why.empty()) {
            error = why;
            return false;
        }
    }
    // The store pointers in opened dangle from here on, so the steps below use plan alone.
    caches.files.clear();  // closed

    // Into the folder: renamed, or, where the name is a device or a FIFO,
    // written into.
    for (std::size_t c = 0; c < rows.size(); ++c) {
        const OutputRow& row = *rows[c];
        const std::string path = inPlacePath(partsDir, row), target = plan.outputPath(row.name);
        const std::uint64_t size = cacheLayoutOf(plan, row, points).fileBytes();
        // Asked again for each cache, since the lock file can be replaced between two renames.
        if (!lockStillHeld(plan.lock, error)) return false;
        std::error_code failed;
        const fs::file_status there = fs::symlink_status(io::FsPath(target), failed);
        // A symbolic link takes the rename branch as well, where the link itself is replaced and
        // the file it points to is left alone.
        if (there.type() != fs::file_type::not_found && there.type() != fs::file_type::regular &&
            there.type() != fs::file_type::symlink) {
            io::AtomicFile file;
            std::ifstream in(io::FsPath(path), std::ios::binary);
            std::vector<char> buffer(std::size_t(1) << 20);
            if (!file.open(target)) {
                error = file.error();
                return false;
            }
            // The last read comes up short and fails, yet gcount still tells how many bytes
            // arrived: 2.5 MiB goes out as 1, 1 and 0.5 MiB, and a count of 0 ends the loop.
            while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
                if (!file.write(buffer.data(), std::size_t(in.gcount()))) break;
            }
            if (!file.commit()) {
                error = file.error();
                return false;
            }
        } else {
            fs::rename(io::FsPath(path), io::FsPath(target), failed);
            if (failed && there.type() == fs::file_type::regular) {
                // A system whose rename does not replace a file (Windows):
                // the earlier file of that name goes first.
                fs::remove(io::FsPath(target), failed);
                if (!failed) fs::rename(io::FsPath(path), io::FsPath(target), failed);
            }
            if (failed) {
                error = "cannot write " + io::quote(target) + ": " + failed.message();
                return false;
            }
        }
        // Listed one by one as they reach the folder. If the second cache fails, the first has
        // been moved already; a later gather finds it there by its size and moves it back before
        // it starts.
        made.outputs.push_back({row.name, row.format, row.holds, std::nullopt, size,
                                io::toHex(digests[c].data(), digests[c].size())});
        made.bytes += size;
    }
    return true;
}

}  // namespace pelagon::bake
