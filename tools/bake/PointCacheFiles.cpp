/*
 * Creates the chosen point caches at full size before the passes and completes them afterwards.
 * open adds each layout and a plain pointer to its file to the plan, through which
 * FrameBaker::writeCaches fills in the frames; finish then takes the digests and commits. This
 * object owns the files, so it has to outlive the plan's use of them.
 */
#include "tools/bake/PointCacheFiles.h"

#include <utility>

namespace pelagon::bake {

formats::PointCacheLayout cacheLayout(formats::PointCacheFormat format, std::int32_t points,
                                      const FrameSelection& selection) {
    const std::vector<BakeFrame>& frames = selection.frames;
    switch (format) {
        case formats::PointCacheFormat::Pc2:
            // Frames 101 to 110 give a start of 101, a step of 1 and 10 samples.
            return formats::pc2Layout(points, frames.empty() ? 0.0f : float(frames.front().number), 1.0f,
                                      std::int32_t(frames.size()));
        case formats::PointCacheFormat::Mdd: {
            std::vector<float> times;
            // Ticks become seconds, divided in double and narrowed once: half of TIME_TICKSPERSEC
            // gives 0.5.
            for (const BakeFrame& f : frames) times.push_back(float(double(f.tick) / double(TIME_TICKSPERSEC)));
            return formats::mddLayout(points, std::move(times));
        }
    }
    return {};
}

bool PointCacheFiles::open(BakePlan& plan, std::int32_t points, std::string& error) {
    for (const OutputRow& row : kOutputs) {
        if (row.writer != OutputWriter::PointCache || !row.chosen(plan.formats)) continue;
        // Held by pointer so that the file keeps its address when the vector grows.
        caches.push_back({&row, std::make_unique<io::PresizedFile>()});
        io::PresizedFile& file = *caches.back().file;
        formats::PointCacheLayout layout = cacheLayout(row.cache, points, plan.selection);
        if (!file.open(plan.outputPath(row.name), layout.fileBytes()) ||
            !file.writeAt(0, formats::pointCacheHeader(layout))) {
            error = file.error();
            return false;
        }
        plan.caches.push_back({std::move(layout), &file});
    }
    return true;
}

bool PointCacheFiles::finish(std::vector<SidecarOutput>& outputs, std::string& error) {
    for (Cache& cache : caches) {
        io::PresizedFile& file = *cache.file;
        std::string digest = file.digest();
        // The digest covers the whole file, so every frame must be written by now; an empty one
        // means failure and prevents the commit.
        if (digest.empty() || !file.commit()) {
            error = file.error();
            return false;
        }
        outputs.push_back({cache.row->name, cache.row->format, cache.row->holds, std::nullopt, file.size(), digest});
    }
    return true;
}

}  // namespace pelagon::bake
