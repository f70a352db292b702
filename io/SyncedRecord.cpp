/*
 * Syncs a batch of files and only then writes the record that lists them.
 */
#include "io/SyncedRecord.h"

#include "io/AtomicFile.h"
#include "io/MessageText.h"
#include "io/TemporaryFile.h"

namespace pelagon::io {

bool SyncFiles(const std::vector<std::string>& paths, std::string& error) {
    std::string failed, reason;
    if (SyncTogether(paths, failed, reason)) return true;
    error = "cannot sync " + quote(failed) + ": " + reason;
    return false;
}

bool WriteRecordAfter(const std::vector<std::string>& files, const std::string& path, std::string_view text,
                      std::string& error) {
    // The && keeps the order: when a sync fails, nothing is written to path.
    return SyncFiles(files, error) && WriteFileAtomically(path, text, error);
}

}  // namespace pelagon::io
