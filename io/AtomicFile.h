// An output file that appears whole or not at all.
//
// The bytes go to a temporary file in the target's directory (".NAME.XXXXXX").
// commit() flushes it to the disk and renames it over the target, so a reader
// sees the old file or the complete new one, never half of either; a file
// committed with Sync::Later is renamed the same way and made durable later,
// with the other files of a record (SyncedRecord.h). Any failure,
// or destruction without commit(), removes the temporary and leaves an old file
// at the path untouched. The path "-" means standard output, written directly;
// so is a character device or a FIFO already at the path, which is never
// replaced (io/SpecialTarget.h: a FIFO without a reader, a block device and a
// socket are refused).
//
// A new file gets the usual permissions (0666 less the umask); a replaced file
// keeps the permissions of the old one. Writes are not buffered here: hand over
// large pieces. Errors read 'cannot write "PATH": REASON' with the system's reason.
#pragma once

#include <string>

#include <string_view>

#include "io/ByteSink.h"
#include "io/TemporaryFile.h"

namespace pelagon::io {

class AtomicFile final : public ByteSink {
public:
    AtomicFile() = default;
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Begins the file at path. False, with error(), when the temporary cannot be
    // created (no such directory, no permission).
    bool open(const std::string& path);
    // False, with error(), when the bytes could not be written; every later call
    // then fails too.
    bool write(const char* data, std::size_t n) override;
    // Syncs the data (Sync::Now) and renames the temporary over the path. False,
    // with error(), on failure, after which the temporary is gone.
    bool commit(Sync sync = Sync::Now);
    // Removes the temporary. The path keeps what it held.
    void discard();

    const std::string& error() const { return message; }
    const std::string& path() const { return target; }

private:
    bool failWith(const std::string& reason);

    std::string target;
    std::string temporary;
    int fd = -1;
    bool toStandardOutput = false;
    bool direct = false;  // into a special target, no temporary
    bool failed = false;
    std::string message;
};

// Writes bytes to path through an AtomicFile; false with its error on failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace pelagon::io
