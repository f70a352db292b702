/*
 * Keeps one descriptor open on a journal and adds whole lines at its end. create() writes the
 * first entries atomically and reopens the file in append mode; append() reports success only once
 * the sync has succeeded too. create() must succeed before append(), because nothing else sets the
 * descriptor.
 */
#include "tools/bake/records/BakeJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "io/AtomicFile.h"
#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/TemporaryFile.h"

namespace pelagon::bake {
namespace {

std::string joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) text += e + "\n";
    return text;
}

bool syncData(int fd) {
#if defined(_WIN32)
    return ::_commit(fd) == 0;
#elif defined(__APPLE__)
    return ::fsync(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

}  // namespace

BakeJournal::~BakeJournal() { close(); }

void BakeJournal::close() {
    if (fd >= 0) ::close(fd);
    // With -1 stored, a second close(), or the destructor after one, does nothing.
    fd = -1;
}

bool BakeJournal::create(const std::string& path, const std::vector<std::string>& entries, std::string& error) {
    // Lets go of an earlier journal first, so that a failure below leaves fd at -1, not on the old
    // file.
    close();
    target = path;
    if (!io::WriteFileAtomically(path, joined(entries), error)) return false;
#if defined(_WIN32)
    fd = io::OpenFile(path, O_WRONLY | O_APPEND | O_BINARY);
#else
    fd = io::OpenFile(path, O_WRONLY | O_APPEND | O_CLOEXEC);
#endif
    if (fd < 0) {
        error = "cannot write " + io::quote(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool BakeJournal::append(const std::vector<std::string>& entries, std::string& error) {
    const std::string text = joined(entries);
    if (!io::Append(fd, text.data(), text.size())) {
        error = "cannot write " + io::quote(target) + ": " + std::strerror(errno);
        return false;
    }
    if (!syncData(fd)) {
        error = "cannot write " + io::quote(target) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace pelagon::bake
