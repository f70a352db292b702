// Writes a file so that readers see either the old file or the complete new one:
// the bytes go to a temporary file in the same folder, which is flushed to disk
// and renamed over the target. On any failure the temporary is removed and the
// old file is left as it was.
#pragma once

#include <string>
#include <string_view>

namespace pelagon::host {

class AtomicFile {
public:
    // Opens a temporary beside path. "-" writes to standard output instead.
    // ok() tells whether it could; error() says why.
    explicit AtomicFile(const std::string& path);
    // Abandons the temporary unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Appends bytes; false (with error set) once anything failed.
    bool write(std::string_view bytes);
    // Flushes, syncs and renames into place. False with error set on failure.
    bool commit();

private:
    void fail(const std::string& what);
    std::string path_;
    std::string temp_;
    std::string error_;
    int fd_ = -1;
    bool toStdout_ = false;
    bool committed_ = false;
};

// Writes all of bytes to path atomically; false with a one-line error naming the
// file and the reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace pelagon::host
