/*
 * Writes a file of fixed size in pieces at given offsets, through a temporary that commit()
 * renames over the target. open() creates it at full length, writeAt() fills it and digest() reads
 * it back, which has to come before commit() because that gives up fd. A worker enters through
 * attach() instead and holds a descriptor but no temporary name; commit() refuses on that empty
 * name.
 */
#include "io/PresizedFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io/FileKind.h"
#include "io/FileNames.h"
#include "io/Sha256.h"
#include "io/TemporaryFile.h"

namespace pelagon::io {

PresizedFile::~PresizedFile() { discard(); }

bool PresizedFile::failWith(const std::string& reason) {
    message = "cannot write \"" + target + "\": " + reason;
    discard();
    return false;
}

bool PresizedFile::open(const std::string& path, std::uint64_t size) {
    discard();
    target = path;
    bytes = size;
    message.clear();
    // The rename would replace a device or a FIFO with a file, and one cannot be
    // written at offsets.
    if (std::optional<std::string> problem = OutputPathProblem(path)) return failWith(*problem);
    using T = std::filesystem::file_type;
    std::error_code ec;
    const T type = std::filesystem::status(FsPath(path), ec).type();
    // A missing target, a regular file and a folder pass this check, and so does a path whose
    // status cannot be read; errors with those are left to the calls that follow.
    if (!ec && type != T::not_found && type != T::regular && type != T::directory)
        return failWith("it is " + FileKindName(type) + "; a point cache is written at offsets, into a regular file");
    fd = CreateTemporaryFor(path, temporary);
    if (fd < 0) return failWith(std::strerror(errno));
    if (!ResizeFile(fd, size)) return failWith(std::strerror(errno));
    return true;
}

// Errors here set the message without failWith(), so a failed piece leaves the temporary and the
// pieces already written; whether to discard() is up to the caller.
bool PresizedFile::writeAt(std::uint64_t offset, std::string_view data) {
    if (fd < 0) return false;
    if (offset + data.size() > bytes) {
        message = "cannot write \"" + target + "\": a piece lies beyond the end of the file";
        return false;
    }
    if (!WriteAt(fd, offset, data.data(), data.size())) {
        message = "cannot write \"" + target + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string PresizedFile::digest() {
    if (fd < 0) return {};
    Sha256 sha;
    std::vector<char> buffer(std::size_t(1) << 20);
    std::uint64_t offset = 0;
    while (offset < bytes) {
        // The last read is cut to what remains: 2.5 MiB is read as 1, 1 and 0.5 MiB when no read
        // falls short. A size of 0 skips the loop and gives the digest of no bytes.
        std::size_t want = bytes - offset < buffer.size() ? std::size_t(bytes - offset) : buffer.size();
        const long long got = ReadAt(fd, offset, buffer.data(), want);
        if (got <= 0) {
            message = "cannot read back \"" + target + "\": " + (got < 0 ? std::strerror(errno) : "it is short");
            return {};
        }
        sha.update(buffer.data(), std::size_t(got));
        offset += std::uint64_t(got);
    }
    return sha.finishHex();
}

bool PresizedFile::commit() {
    if (fd < 0 || temporary.empty()) return false;
    const int committing = fd;
    // Given up first, so that discard(), called by failWith(), does not close the descriptor
    // passed to CommitTemporary.
    fd = -1;
    std::string reason;
    if (!CommitTemporary(committing, temporary, target, Sync::Now, reason)) return failWith(reason);
    temporary.clear();
    return true;
}

void PresizedFile::discard() {
    DiscardTemporary(fd, temporary);
    fd = -1;
    temporary.clear();
}

#if defined(_WIN32)

std::uint64_t PresizedFile::shareWith(void* process) {
    std::string reason;
    const std::uint64_t handle = fd < 0 ? 0 : ShareWithProcess(fd, process, reason);
    if (handle == 0) message = "cannot share \"" + target + "\" with a worker process: " + reason;
    return handle;
}

bool PresizedFile::attach(const std::string& path, std::uint64_t size, std::uint64_t handle) {
    discard();
    target = path;
    bytes = size;
    message.clear();
    fd = AdoptSharedHandle(handle);
    if (fd < 0) {
        message = "cannot write \"" + target + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

#endif

}  // namespace pelagon::io
