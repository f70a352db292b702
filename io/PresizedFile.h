// An output file of known size whose pieces are written at their offsets, in any
// order, by this process or by worker processes: forked after open(), or on
// Windows started with the file shared (shareWith, attach): a point cache whose
// frames are baked in parallel.
//
// Like the program's other outputs it appears whole or not at all: the bytes go
// to a temporary beside the target (".NAME.XXXXXX"), and commit() syncs it and
// renames it over the target. Destruction without commit() removes it. A target
// that is a device or a FIFO is refused, never replaced. Writes at offsets are
// positional (pwrite; WriteFile at an offset), so processes sharing the file do
// not disturb each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelagon::io {

class PresizedFile {
public:
    PresizedFile() = default;
    ~PresizedFile();
    PresizedFile(const PresizedFile&) = delete;
    PresizedFile& operator=(const PresizedFile&) = delete;

    // Creates the temporary with size bytes (zeros). False with error().
    bool open(const std::string& path, std::uint64_t size);
    // Writes bytes at offset; false with error() (the file stays open).
    bool writeAt(std::uint64_t offset, std::string_view bytes);
    // The SHA-256 of the temporary's bytes, read back; empty with error().
    std::string digest();
    // Syncs and renames into place. False with error(); the temporary is gone.
    bool commit();
    // Removes the temporary (an attached file only lets go of it).
    void discard();

#if defined(_WIN32)
    // The temporary's handle duplicated into a worker process (a process
    // handle), for attach() there; 0 with error().
    std::uint64_t shareWith(void* process);
    // In the worker: writes go to the temporary a parent shared, size bytes
    // long, for path; commit() stays the parent's. False with error().
    bool attach(const std::string& path, std::uint64_t size, std::uint64_t handle);
#endif

    const std::string& error() const { return message; }
    const std::string& path() const { return target; }
    std::uint64_t size() const { return bytes; }

private:
    bool failWith(const std::string& reason);

    std::string target;
    std::string temporary;
    std::uint64_t bytes = 0;
    int fd = -1;
    std::string message;
};

}  // namespace pelagon::io
