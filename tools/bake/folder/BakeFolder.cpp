/*
 * Decides which names in a bake's folder are a bake's own and removes what an earlier bake left
 * under them. clearEarlierBake takes the sidecar first, then the stale outputs, and ends in
 * removePartsFolder; both pass over whatever is not a regular file. A part uses
 * removePartTemporaries instead, limited to its own span, so that it leaves the work of other
 * parts alone. outputNamesOf and folderCannotHold walk the same output table to work out names and
 * paths, and remove nothing.
 */
#include "tools/bake/folder/BakeFolder.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "io/FileKind.h"
#include "io/FileNames.h"
#include "io/MessageText.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/folder/Temporaries.h"

namespace pelagon::bake {

namespace {

namespace fs = std::filesystem;

// Picks out the two kinds of file whose removal must succeed: removePartsFolder reports a failure
// for these alone.
bool isRecordName(std::string_view name) {
    std::string rest;
    return partOfName(name, rest) && (rest == ".json" || rest == ".journal");
}

// Looks at the entry itself, so a symbolic link to a file is not regular and stays. A failed query
// does not give the regular type either, so a file in doubt is kept.
bool isRegular(const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.symlink_status(ignored).type() == fs::file_type::regular;
}

}  // namespace

bool isPartsName(std::string_view name) {
    std::string rest;
    // A name that parses as a part's is judged by its ending alone and never reaches the cache
    // names below.
    if (partOfName(name, rest))
        return rest == ".json" || rest == ".journal" || rest == ".points" || rest == ".lock" || rest == ".chain";
    // The point caches written in place.
    for (const OutputRow& row : kOutputs) {
        if (row.writer == OutputWriter::PointCache && name == row.name) return true;
    }
    return false;
}

std::optional<std::string> partsFolderRefused(const std::string& parts) {
    std::error_code ignored;
    // The link itself is examined, not its target, so even a link that leads to a real folder is
    // refused.
    const fs::file_type type = fs::symlink_status(io::FsPath(parts), ignored).type();
    if (type == fs::file_type::not_found || type == fs::file_type::directory) return std::nullopt;
    return io::quote(parts) + " is " + io::FileKindName(type) + ", not a folder: a bake keeps its records there";
}

// The result is read from error, so it must be empty on entry: text left in it would turn a good
// removal into false and hide the message about a record.
bool removePartsFolder(const std::string& parts, std::string& error) {
    std::error_code failed;
    if (fs::symlink_status(io::FsPath(parts), failed).type() != fs::file_type::directory) return true;
    std::vector<fs::path> owned;
    // Paths are gathered first and removed afterwards, because it is unspecified whether an open
    // directory_iterator notices changes to its folder.
    for (fs::directory_iterator it(io::FsPath(parts), failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        const std::optional<std::string_view> target = temporaryTarget(name);
        // A temporary is judged by the name it stands in for, any other file by its own name.
        if (isPartsName(target ? *target : std::string_view(name)) && isRegular(*it)) owned.push_back(it->path());
    }
    for (const fs::path& path : owned) {
        std::error_code removed;
        fs::remove(path, removed);
        // A record left behind would be read again; a store or a lock file is harmless.
        if (removed && error.empty() && isRecordName(path.filename().string()))
            error = "cannot remove the earlier record " + io::quote(io::JoinPath(parts, io::PathText(path.filename()))) +
                    ": " + removed.message();
    }
    std::error_code notEmpty;
    fs::remove(io::FsPath(parts), notEmpty);  // only an empty folder goes
    return error.empty();
}

std::set<std::string> outputNamesOf(const BakePlan& plan) {
    std::set<std::string> names{kSidecarName};
    for (const OutputRow& row : kOutputs) {
        if (!row.chosen(plan.formats)) continue;
        // A file for the whole bake adds one name, a per-frame row one for each selected frame:
        // two such rows over 10 frames add 20.
        if (!row.perFrame) {
            names.insert(row.name);
            continue;
        }
        for (const BakeFrame& f : plan.selection.frames) names.insert(frameOutputName(row.kind, f.number, plan.digits));
    }
    return names;
}

std::optional<std::string> folderCannotHold(const BakePlan& plan, int parts) {
    const std::string where = "cannot make the folder " + io::quote(plan.outDir) + ": ";
    if (std::optional<std::string> problem = io::FolderPathProblem(plan.outDir)) return where + *problem;
    // Part M of M has as many digits as any part number can reach, so its names stand for those of
    // every part; the last frame's number does the same for the frames below.
    const PartOf last{parts, parts};
    const std::string folder = io::JoinPath(plan.outDir, kPartsFolder);
    std::vector<std::string> paths = {plan.outputPath(kSidecarName), plan.outputPath(kLockName)};
    for (const std::string& name : {recordName(last), journalName(last), pointsName(last), partLockName(last)})
        paths.push_back(io::JoinPath(folder, name));
    const int lastFrame = plan.selection.frames.empty() ? 0 : plan.selection.frames.back().number;
    for (const OutputRow& row : kOutputs) {
        if (row.chosen(plan.formats)) paths.push_back(plan.outputPath(frameOutputName(row.kind, lastFrame, plan.digits)));
    }
    const std::string& longest = *std::max_element(
        paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    if (std::optional<std::string> problem = io::OutputPathProblem(longest))
        return where + io::quote(longest) + ": " + *problem;
    return std::nullopt;
}

void removeStaleTemporaries(const std::string& dir) {
    removeTemporaries(dir, [](std::string_view name) { return isOutputName(name); });
    removeTemporaries(io::JoinPath(dir, kPartsFolder), [](std::string_view name) { return isPartsName(name); });
}

void removePartTemporaries(const BakePlan& plan, PartOf part, FrameSpan span) {
    std::set<std::string> own;
    for (const OutputRow& row : kOutputs) {
        if (!row.chosen(plan.formats) || row.writer == OutputWriter::PointCache) continue;
        for (std::size_t i = span.begin; i < span.end; ++i) {
            // A file for the whole bake counts as the work of the part that holds index 0: with
            // spans 0 to 5 and 5 to 10, only the first part removes its temporary.
            if (!row.perFrame && i != 0) continue;
            own.insert(frameOutputName(row.kind, plan.selection.frames[i].number, plan.digits));
        }
    }
    removeTemporaries(plan.outDir, [&own](std::string_view name) { return own.count(std::string(name)) > 0; });
    const std::string record = recordName(part), journal = journalName(part);
    removeTemporaries(plan.outputPath(kPartsFolder),
                      [&](std::string_view name) { return name == record || name == journal; });
}

bool clearEarlierBake(const BakePlan& plan, const std::set<std::string>& keep, bool earlier, std::string& error) {
    const std::string sidecar = plan.outputPath(kSidecarName);
    const std::string parts = plan.outputPath(kPartsFolder);
    std::error_code missing;
    // Settled before the sidecar is removed, since that file may be the only sign of an earlier
    // bake.
    earlier = earlier || fs::exists(fs::symlink_status(io::FsPath(sidecar), missing)) ||
              fs::exists(fs::symlink_status(io::FsPath(parts), missing));
    // The sidecar first: from here on the folder holds no complete bake.
    std::error_code removed;
    // Removing a file that is not there sets no error, so a first bake passes this step.
    fs::remove(io::FsPath(sidecar), removed);
    if (removed) {
        error = "cannot remove the earlier " + io::quote(sidecar) + ": " + removed.message();
        return false;
    }
    if (earlier) {
        // Only names a bake writes, and only regular files of the folder itself.
        std::vector<fs::path> stale;
        std::error_code failed;
        for (fs::directory_iterator it(io::FsPath(plan.outDir), failed), end; !failed && it != end; it.increment(failed)) {
            const std::string name = it->path().filename().string();
            if (!keep.count(name) && isOutputName(name) && isRegular(*it)) stale.push_back(it->path());
        }
        for (const fs::path& path : stale) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    return removePartsFolder(parts, error);
}

}  // namespace pelagon::bake
