// pelagon bake --verify DIR: a gathered folder read back whole, every file
// bake.json lists against its size and SHA-256, by several threads (the
// largest files first). No ocean is made and nothing is written.
#include <chrono>
#include <filesystem>

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "tools/bake/folder/FileChecks.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/bake/modes/BakeRunner.h"
#include "tools/bake/records/BakeSidecar.h"
#include "tools/bake/records/RecordFiles.h"
#include "tools/bake/workers/ExrThreads.h"

namespace pelagon::bake {

// Settles the sidecar first, then checks the files it lists in one pass, and builds either a
// failure line or the summary from the results. `report` is assigned only on success; each failure
// returns its text in the BakeEnd and leaves `report` as the caller passed it.
BakeEnd verifyFolder(const std::string& dir, int threads, std::string& report) {
    namespace fs = std::filesystem;
    const auto started = std::chrono::steady_clock::now();
    const std::string sidecar = io::JoinPath(dir, kSidecarName);
    std::string text, why;
    // As many frames as a sidecar this size could list.
    std::error_code unknown;
    // On an error file_size returns the largest uintmax_t, so `unknown` has to be tested before
    // the size is used. A sidecar of 64000 bytes gives a bound for 1000 frames.
    const std::uintmax_t size = fs::file_size(io::FsPath(sidecar), unknown);
    const FileRead read = readBoundedFile(sidecar, recordBound(unknown ? 0 : std::size_t(size / 64)), text, why);
    if (read == FileRead::Absent) {
        std::error_code ignored;
        if (fs::is_directory(io::FsPath(io::JoinPath(dir, kPartsFolder)), ignored))
            return failed(io::quote(dir) + " is not gathered (no bake.json): --gather --verify checks its parts");
        return failed("no bake to verify: there is no " + io::quote(sidecar));
    }
    if (read != FileRead::Read) return failed(why);
    GatheredBake gathered;
    if (parseSidecar(text, sidecar, gathered, why) != FileRead::Read) return failed(why);
    std::vector<FileCheck> checks;
    std::uint64_t bytes = 0;
    // One check per listed output, in the same order: the loop that names failures takes the file
    // name from gathered.outputs by the index of the check.
    for (const SidecarListing& o : gathered.outputs) {
        FileCheck c;
        c.path = io::JoinPath(dir, o.file);
        c.bytes = o.bytes;
        c.digest = o.digest;
        checks.push_back(c);
        // Sums the recorded sizes. The summary prints this total only once every file has matched.
        bytes += o.bytes;
    }
    checkFiles(checks, threads > 0 ? threads : usableCpus(), CheckDepth::Bytes);
    // A file that cannot be read ends the run here, before any mismatch is counted or named.
    if (std::optional<std::string> unreadable = unreadableFile(checks)) return failed(*unreadable);
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> named;
    std::size_t failing = 0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (checks[i].matches) continue;
        // Counting goes on past the fifth failure, so the message has the full number while the
        // list stays short.
        if (++failing <= kNamed)
            named.push_back(io::quote(gathered.outputs[i].file) + " (" + faultText(checks[i]) + ")");
    }
    if (failing > 0) {
        std::string list;
        for (std::size_t n = 0; n < named.size(); ++n) {
            // The closing " and " belongs to the last name only when every failure is named. Three
            // failures read "a, b and c"; seven read "a, b, c, d, e and 2 more".
            const bool last = n + 1 == named.size() && failing == named.size();
            if (n > 0) list += last ? " and " : ", ";
            list += named[n];
        }
        if (failing > named.size()) list += " and " + std::to_string(failing - named.size()) + " more";
        return failed(io::quote(sidecar) + ": " + std::to_string(failing) + " of " + std::to_string(checks.size()) +
                      " files do not match: " + list);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char line[160];
    std::snprintf(line, sizeof line, "bake verify: %zu files, %llu bytes match bake.json, %.1f s", checks.size(),
                  static_cast<unsigned long long>(bytes), seconds);
    report = line;
    return {};
}

}  // namespace pelagon::bake
