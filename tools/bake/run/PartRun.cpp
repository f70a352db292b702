#include "tools/bake/run/PartRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "io/AtomicFile.h"
#include "io/FileNames.h"
#include "io/SyncedRecord.h"
#include "io/Sha256.h"
#include "tools/bake/records/BakeJournal.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/folder/InPlaceShare.h"
#include "tools/bake/folder/PointCacheInPlace.h"
#include "tools/bake/job/PointStore.h"

namespace pelagon::bake {
namespace {

std::uint32_t bit(FrameOutput kind) { return 1u << static_cast<int>(kind); }

bool needsResidual(const BakePlan& plan, std::size_t index) {
    return plan.selection.loop && index + 1 == plan.selection.frames.size();
}

// A frame baked again over its earlier entry: the files and measures it made
// replace those of the entry, the rest of the entry stays.
void merge(FrameResult& into, const FrameResult& fresh) {
    for (const OutputRecord& o : fresh.outputs) {
        auto same = std::find_if(into.outputs.begin(), into.outputs.end(),
                                 [&o](const OutputRecord& e) { return e.kind == o.kind; });
        if (same != into.outputs.end()) *same = o;
        else into.outputs.push_back(o);
    }
    std::sort(into.outputs.begin(), into.outputs.end(),
              [](const OutputRecord& a, const OutputRecord& b) { return a.kind < b.kind; });
    if (fresh.hasPoints) {
        into.hasPoints = true;
        into.points = fresh.points;
    }
    if (fresh.hasMotion) {
        into.hasMotion = true;
        into.motion = fresh.motion;
    }
    if (fresh.hasResidual) {
        into.hasResidual = true;
        into.residual = fresh.residual;
    }
}

FrameResult* entryFor(PartRecord& record, std::size_t index) {
    for (FrameResult& f : record.frames) {
        if (std::size_t(f.index) == index) return &f;
    }
    return nullptr;
}

// Frames waiting to be recorded: flushed every kBatchFrames frames, or when
// the oldest has waited kBatchSeconds, and at the end.
class JournalBatch {
public:
    JournalBatch(const BakePlan& p, BakeJournal& j, bool records, std::vector<std::string> storePaths)
        : plan(p), journal(j), recording(records), stores(std::move(storePaths)) {}

    bool add(const FrameResult& fresh, const FrameResult& entry, std::string& error) {
        if (lines.empty()) oldest = std::chrono::steady_clock::now();
        const int number = plan.selection.frames[std::size_t(fresh.index)].number;
        for (const OutputRecord& o : fresh.outputs) files.push_back(plan.outputPath(frameOutputName(o.kind, number, plan.digits)));
        if (fresh.hasPoints) pointsWritten = true;
        lines.push_back(frameEntry(plan, entry));
        waiting.push_back(std::size_t(fresh.index));
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - oldest).count();
        return (lines.size() < kBatchFrames && waited < kBatchSeconds) || flush(error);
    }

    bool flush(std::string& error) {
        if (lines.empty()) return true;
        if (pointsWritten) files.insert(files.end(), stores.begin(), stores.end());
        const bool ok = lockStillHeld(plan.lock, error) && io::SyncFiles(files, error) &&
                        (!recording || journal.append(lines, error));
        if (ok) recorded.insert(waiting.begin(), waiting.end());
        files.clear();
        lines.clear();
        waiting.clear();
        pointsWritten = false;
        return ok;
    }

    // Whether frame `index` is in the journal (or, without one, synced).
    bool holds(std::size_t index) const { return recorded.count(index) > 0; }

private:
    static constexpr std::size_t kBatchFrames = 16;
    static constexpr double kBatchSeconds = 0.5;

    const BakePlan& plan;
    BakeJournal& journal;
    bool recording;
    std::vector<std::string> stores;  // the files the vertices go into
    std::vector<std::string> files;
    std::vector<std::string> lines;
    std::vector<std::size_t> waiting;  // the frames of the lines
    std::set<std::size_t> recorded;
    bool pointsWritten = false;
    std::chrono::steady_clock::time_point oldest;
};

// After a pass that ended early: the files of the tasks no journal lists.
// A worker may have renamed a frame's files into place without its report
// reaching the batch; left, they would outlive the next bake of other
// options. Only regular files go (a device or a FIFO is written into, never
// replaced), and nothing once the lock is lost: the names may then be
// another bake's.
void removeUnrecorded(const BakePlan& plan, const std::vector<FrameTask>& tasks, const JournalBatch& batch) {
    std::string lost;
    if (!lockStillHeld(plan.lock, lost)) return;
    for (const FrameTask& task : tasks) {
        if (batch.holds(task.index)) continue;
        for (const OutputRow& row : kOutputs) {
            if (!task.writes(row.kind)) continue;
            const std::string path =
                plan.outputPath(frameOutputName(row.kind, plan.selection.frames[task.index].number, plan.digits));
            std::error_code ignored;
            if (std::filesystem::is_regular_file(std::filesystem::symlink_status(io::FsPath(path), ignored)))
                std::filesystem::remove(io::FsPath(path), ignored);
        }
    }
}

}  // namespace

std::uint32_t frameKinds(const BakePlan& plan, std::size_t index) {
    std::uint32_t kinds = 0;
    for (const OutputRow& row : kOutputs) {
        if (!row.chosen(plan.formats) || row.writer == OutputWriter::PointCache || (!row.perFrame && index != 0))
            continue;
        kinds |= bit(row.kind);
    }
    return kinds;
}

FrameTask fullTask(const BakeContext& ctx, std::size_t index) {
    FrameTask task;
    task.index = index;
    task.kinds = frameKinds(ctx.plan, index);
    task.points = ctx.plan.formats.caches();
    task.motion = true;
    task.residual = needsResidual(ctx.plan, index);
    return task;
}

bool planResume(const BakeContext& ctx, PartWork& work, std::string& error) {
    const BakePlan& plan = ctx.plan;
    // Every file the record lists for the part's frames, checked at once.
    std::vector<FileCheck> checks;
    std::vector<std::pair<std::size_t, FrameOutput>> owners;
    for (const FrameResult& f : work.record.frames) {
        if (!work.span.contains(std::size_t(f.index))) continue;
        const int number = plan.selection.frames[std::size_t(f.index)].number;
        for (const OutputRecord& o : f.outputs) {
            checks.push_back({plan.outputPath(frameOutputName(o.kind, number, plan.digits)), o.bytes, o.digest, false});
            owners.push_back({std::size_t(f.index), o.kind});
        }
    }
    checkFiles(checks, ctx.workers);
    if (std::optional<std::string> unreadable = unreadableFile(checks)) {
        error = *unreadable;
        return false;
    }
    std::map<std::size_t, std::uint32_t> failed;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (!checks[i].matches) failed[owners[i].first] |= bit(owners[i].second);
    }
    // The vertices where this run writes them: the part's store, or each
    // point cache in place (every cache's slot must hold the frame).
    std::vector<std::unique_ptr<PointStore>> stores;
    std::string ignored;
    const bool caches = plan.formats.caches();
    bool haveStore = caches;
    if (caches) {
        std::vector<std::pair<std::string, formats::PointCacheLayout>> where;
        if (pointsInPlace(ctx, work)) {
            for (const OutputRow* row : cacheRows(plan))
                where.push_back({io::JoinPath(ctx.partsDir(), row->name), cacheLayoutOf(plan, *row, ctx.points())});
        } else {
            where.push_back({io::JoinPath(ctx.partsDir(), pointsName(work.part)), formats::pc2Layout(ctx.points(), 0, 1, 0)});
        }
        for (const auto& [path, layout] : where) {
            auto store = std::make_unique<PointStore>();
            const bool inPlace = layout.frames > 0;
            switch (store->openToRead(path, ctx.points(), error, inPlace ? layout.headerBytes() : 0,
                                      layout.format == formats::PointCacheFormat::Mdd)) {
                case PointStore::Opened::Open: break;
                case PointStore::Opened::Absent: haveStore = false; break;
                case PointStore::Opened::Unreadable: return false;
            }
            stores.push_back(std::move(store));
        }
    }
    const std::size_t slotBase = caches && pointsInPlace(ctx, work) ? 0 : work.span.begin;

    PartRecord kept = work.record;
    kept.frames.clear();
    work.tasks.clear();
    for (std::size_t i = work.span.begin; i < work.span.end; ++i) {
        const FrameResult* entry = entryFor(work.record, i);
        if (!entry) {
            work.tasks.push_back(fullTask(ctx, i));
            continue;
        }
        FrameResult good = *entry;
        std::uint32_t listed = 0;
        for (const OutputRecord& o : entry->outputs) listed |= bit(o.kind);
        const std::uint32_t redo = (failed.count(i) ? failed[i] : 0) | (frameKinds(plan, i) & ~listed);
        good.outputs.erase(std::remove_if(good.outputs.begin(), good.outputs.end(),
                                          [redo](const OutputRecord& o) { return (redo & bit(o.kind)) != 0; }),
                           good.outputs.end());
        bool pointsBad = false;
        if (caches) {
            pointsBad = !entry->hasPoints || !haveStore;
            for (const auto& store : stores) {
                std::string slot;
                io::Sha256 sha;
                pointsBad = pointsBad || !store->read(i - slotBase, slot, ignored);
                if (!pointsBad) {
                    sha.update(slot.data(), slot.size());
                    pointsBad = sha.finish() != entry->points;
                }
            }
            if (pointsBad) good.hasPoints = false;
        }
        FrameTask task;
        task.index = i;
        task.kinds = redo;
        task.points = pointsBad;
        task.motion = !entry->hasMotion;
        task.residual = needsResidual(plan, i) && !entry->hasResidual;
        if (task.kinds != 0 || task.points || task.motion || task.residual) work.tasks.push_back(task);
        kept.frames.push_back(good);
    }
    work.record = kept;
    work.resume = true;
    return true;
}

BakeEnd bakePart(BakeContext& ctx, PartWork& work, ProgressBar& progress) {
    std::string error;
    BakePlan& plan = ctx.plan;
    const std::string parts = ctx.partsDir();
    std::error_code made;
    std::filesystem::create_directories(io::FsPath(parts), made);
    PointStore store;
    InPlaceCaches inPlace;
    std::vector<std::string> storePaths;
    work.record.inPlace = plan.formats.caches() && pointsInPlace(ctx, work);
    if (work.record.inPlace) {
        if (!inPlace.open(plan, parts, ctx.points(), error)) return failed(error);
        storePaths = inPlace.paths();
    } else if (plan.formats.caches()) {
        if (!store.open(io::JoinPath(parts, pointsName(work.part)), ctx.points(), work.resume, error)) return failed(error);
        plan.store = &store;
        plan.storeFirstIndex = work.span.begin;
        storePaths.push_back(store.path());
    }
    BakeJournal journal;
    // A resume's journal goes up beside the part's record, which stays until
    // the new record replaces it (a reader takes the record first): a resume
    // that fails from here on, even making the journal, leaves the record.
    if (work.journal) {
        std::vector<std::string> lines{journalHeader(work.part, work.record.identity, work.record.pngScale)};
        for (const FrameResult& f : work.record.frames) lines.push_back(frameEntry(plan, f));
        if (!journal.create(io::JoinPath(parts, journalName(work.part)), lines, error)) return failed(error);
    }

    // The workers rename each file into place without a sync of its own; the
    // frames are recorded in batches, each batch's files (and the store, which
    // holds their vertices) synced once before the journal lists them.
    JournalBatch batch(plan, journal, work.journal, storePaths);
    progress.start("baking", work.tasks.size());
    BakeEnd end = runPass(plan, BakePass::Bake, work.tasks, ctx.workers,
                          [&](const FrameResult& r, std::string& why) {
                              FrameResult* entry = entryFor(work.record, std::size_t(r.index));
                              if (!entry) {
                                  work.record.frames.push_back(FrameResult());
                                  entry = &work.record.frames.back();
                                  entry->index = r.index;
                              }
                              merge(*entry, r);
                              ++ctx.tally.frames;
                              for (const OutputRecord& o : r.outputs) {
                                  ++ctx.tally.files;
                                  ctx.tally.bytes += o.bytes;
                              }
                              progress.step();
                              return batch.add(r, *entry, why);
                          });
    progress.finish();
    plan.store = nullptr;
    plan.mddStore = nullptr;
    // What was baked is recorded, also when the pass stopped early: the frames
    // in the batch are whole.
    std::string unrecorded;
    if (!batch.flush(unrecorded) && end.done()) end = failed(unrecorded);
    if (!end.done()) removeUnrecorded(plan, work.tasks, batch);
    if (!end.done() || !work.journal) return end;

    // Every frame is in: the record in one document, then the journal goes.
    std::sort(work.record.frames.begin(), work.record.frames.end(),
              [](const FrameResult& a, const FrameResult& b) { return a.index < b.index; });
    if (!lockStillHeld(plan.lock, error) ||
        !io::WriteFileAtomically(io::JoinPath(parts, recordName(work.part)), partRecordText(plan, work.record), error))
        return failed(error);
    journal.close();
    std::error_code ignored;
    std::filesystem::remove(io::FsPath(journal.path()), ignored);
    work.record.complete = true;
    // The caches' digests carried on over this part's frames (and those of
    // the parts after it that ended first), on the bar.
    if (work.record.inPlace) extendCacheChain(plan, parts, work.part, ctx.points(), ctx.workers, &progress);
    return {};
}

bool pointsInPlace(const BakeContext& ctx, const PartWork& work) {
    if (work.storesOnly || ctx.job.run.pointStores || !workersWriteInPlace()) return false;
    return work.part.count == 1 || !untrustedInPlaceShare(ctx.plan.outDir);
}

}  // namespace pelagon::bake
