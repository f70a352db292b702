/*
 * Works out which file names a plan's bake writes and clears such files away, either as
 * temporaries or as what an earlier bake left. The names come from the rows of kOutputs, narrowed
 * by the chosen formats and the frame selection, and serve both as a list of files to keep and as
 * a filter for removal. The cleanup of a whole folder needs the folder held exclusively, since it
 * goes by name alone and would also take files of a bake still running.
 */
#include "tools/bake/BakeFolder.h"

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/MessageText.h"
#include "tools/bake/BakeRecord.h"
#include "tools/bake/RecordFiles.h"
#include "tools/bake/Temporaries.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

namespace {

// The remainder that partOfName leaves must be exactly one of the two endings; other files in the
// parts folder are passed over.
bool isRecordName(std::string_view name) {
    std::string rest;
    return partOfName(name, rest) && (rest == ".json" || rest == ".journal");
}

}  // namespace

// A row that is not per frame gives one name, a per-frame row one name for each selected frame.
// Being a set, it holds a name shared by two rows once.
std::set<std::string> outputNamesOf(const BakePlan& plan) {
    std::set<std::string> names{kSidecarName};
    for (const OutputRow& row : kOutputs) {
        if (!row.chosen(plan.formats)) continue;
        if (!row.perFrame) {
            names.insert(row.name);
            continue;
        }
        for (const BakeFrame& f : plan.selection.frames) names.insert(frameOutputName(row.kind, f.number, plan.digits));
    }
    return names;
}

void removeStaleTemporaries(const std::string& dir) {
    removeTemporaries(dir, [](std::string_view name) { return isOutputName(name); });
    removeTemporaries(dir + "/" + kPartsFolder, [](std::string_view name) { return isRecordName(name); });
}

void removePartTemporaries(const BakePlan& plan, PartOf part, FrameSpan span) {
    std::set<std::string> own;
    for (const OutputRow& row : kOutputs) {
        if (!row.chosen(plan.formats) || row.writer == OutputWriter::PointCache) continue;
        for (std::size_t i = span.begin; i < span.end; ++i) {
            // The index counts within the selection, so a file written once for the bake belongs
            // to the part whose span starts at 0, whatever number that frame has.
            if (!row.perFrame && i != 0) continue;
            own.insert(frameOutputName(row.kind, plan.selection.frames[i].number, plan.digits));
        }
    }
    removeTemporaries(plan.outDir, [&own](std::string_view name) { return own.count(std::string(name)) > 0; });
    const std::string record = recordName(part), journal = journalName(part);
    removeTemporaries(plan.outputPath(kPartsFolder),
                      [&](std::string_view name) { return name == record || name == journal; });
}

bool clearEarlierBake(const BakePlan& plan, const std::set<std::string>& keep, std::string& error) {
    const std::string sidecar = plan.outputPath(kSidecarName);
    const std::string parts = plan.outputPath(kPartsFolder);
    // What the earlier bake's files list, as far as they read; one that is
    // not a file the bake wrote stops it.
    std::vector<std::string> listed;
    GatheredBake earlier;
    std::string why;
    const FileRead read = readSidecar(sidecar, plan, earlier, why);
    if (read == FileRead::Refused) {
        error = why;
        return false;
    }
    for (const SidecarListing& o : earlier.outputs) listed.push_back(o.file);
    std::error_code failed;
    // A parts folder that is missing or cannot be opened sets the error code and skips the loop,
    // which leaves just the names from the sidecar.
    for (std::filesystem::directory_iterator it(parts, failed), end; !failed && it != end; it.increment(failed)) {
        if (!isRecordName(it->path().filename().string())) continue;
        json identity;
        if (readRecordHeader(it->path().string(), plan, identity, listed, why) == FileRead::Refused) {
            error = why;
            return false;
        }
    }
    // The sidecar first: from here on the folder holds no complete bake.
    std::error_code removed;
    // Removing a file that is not there sets no error, so a folder without an earlier bake passes.
    std::filesystem::remove(sidecar, removed);
    if (removed) {
        error = "cannot remove the earlier " + io::quote(sidecar) + ": " + removed.message();
        return false;
    }
    for (const std::string& name : listed) {
        // Only names a bake writes, and only plain files of the folder itself.
        if (keep.count(name) || !isOutputName(name) || name.find('/') != std::string::npos) continue;
        const std::filesystem::path path = plan.outputPath(name);
        std::error_code ignored;
        // symlink_status does not follow links, so a link that bears an output's name is left in
        // place, as is its target.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored)))
            std::filesystem::remove(path, ignored);
    }
    // The records go after the outputs they list, so a run cut off in between leaves those lists
    // for the next one to read.
    std::filesystem::remove_all(parts, removed);
    if (removed) {
        error = "cannot remove the earlier records in " + io::quote(parts) + ": " + removed.message();
        return false;
    }
    return true;
}

}  // namespace pelagon::bake
