/*
 * Syncs a batch of files first and their folders second, then writes the record only if that
 * worked, so a failed sync leaves an existing record untouched.
 */
#include "io/SyncedRecord.h"

#include <set>

#include "io/AtomicFile.h"
#include "io/MessageText.h"
#include "io/TemporaryFile.h"

namespace pelagon::io {

bool SyncFiles(const std::vector<std::string>& paths, std::string& error) {
    std::set<std::string> folders;
    for (const std::string& path : paths) {
        std::string reason;
        if (!SyncFile(path, reason)) {
            error = "cannot sync " + quote(path) + ": " + reason;
            return false;
        }
        // The set holds each folder once: a/x, a/y and b/z lead to two folder syncs.
        folders.insert(FolderOf(path));
    }
    for (const std::string& folder : folders) SyncFolder(folder);
    return true;
}

bool WriteRecordAfter(const std::vector<std::string>& files, const std::string& path, std::string_view text,
                      std::string& error) {
    return SyncFiles(files, error) && WriteFileAtomically(path, text, error);
}

}  // namespace pelagon::io
