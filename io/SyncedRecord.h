// A record of files (a bake's bake.json, a farm part's record) that is on the
// disk only when every file it lists is complete there.
//
// The files are written as AtomicFiles and committed with Sync::Later: each is
// renamed into place whole, without a barrier of its own. Then, before the
// record:
//
//   SyncFiles(files)        every file's data, size and name (SyncTogether:
//                           on Linux one syncfs of a local filesystem)
//   the record              an AtomicFile committed with Sync::Now
//
// WriteRecordAfter does both. Should the machine stop before the record is
// written, the files may be there incomplete but no record lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelagon::io {

// False with 'cannot sync "PATH": REASON' for the first file that fails.
bool SyncFiles(const std::vector<std::string>& paths, std::string& error);

// SyncFiles(files), then the record's text written to path, whole and synced.
// False with the one-line error of the step that failed.
bool WriteRecordAfter(const std::vector<std::string>& files, const std::string& path, std::string_view text,
                      std::string& error);

}  // namespace pelagon::io
