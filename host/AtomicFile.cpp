/*
 * Output collects in a temporary made by mkstemp beside the target and takes the target's name
 * only in commit(). The order is open(), any number of write() calls, then commit(). The calls
 * share fd, temporary and failed: after a failure, write() and commit() refuse until the next
 * open(). Each failure goes through failWith(), which builds the message and then discards the
 * temporary. The path "-" sends the bytes straight to standard output, with nothing to rename.
 */
#include "host/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>


namespace pelagon::host {
namespace {

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp creates files for the owner only, so the replaced file's permission bits are carried
// over. With no old file, the umask decides: 022 gives 0644. It can be read only by setting it,
// hence the second call that puts it back.
mode_t modeForNewFile(const std::string& path) {
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AtomicFile::~AtomicFile() { discard(); }

// Takes the error number by value because discard() makes system calls that can change errno.
bool AtomicFile::failWith(int err) {
    failed = true;
    std::string where = toStandardOutput ? std::string("standard output") : "\"" + target + "\"";
    message = "cannot write " + where + ": " + std::strerror(err);
    discard();
    return false;
}

bool AtomicFile::open(const std::string& path) {
    discard();
    target = path;
    failed = false;
    message.clear();
    if (path == "-") {
        toStandardOutput = true;
        fd = STDOUT_FILENO;
        return true;
    }
    toStandardOutput = false;
    // Keep the temporary's name within the usual 255-byte limit of a name.
    std::string base = baseOf(path).substr(0, 200);
    std::string dir = directoryOf(path);
    // For "out/a.txt" this gives "out/.a.txt.XXXXXX". Staying in the target's folder keeps the
    // later rename within one file system.
    std::string pattern = (dir == "/" ? "/" : dir + "/") + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int created = ::mkstemp(name.data());
    if (created < 0) return failWith(errno);
    fd = created;
    // Recorded before fchmod, so that a failure there still removes the file.
    temporary = name.data();
    if (::fchmod(fd, modeForNewFile(path)) != 0) return failWith(errno);
    return true;
}

bool AtomicFile::write(const char* data, std::size_t n) {
    if (failed || fd < 0) return false;
    while (n > 0) {
        ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit() {
    if (failed || fd < 0) return false;
    if (toStandardOutput) {
        fd = -1;
        return true;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd) != 0) return failWith(errno);
    int closing = fd;
    // Cleared before closing, so discard() can't close the same descriptor twice.
    fd = -1;
    if (::close(closing) != 0) return failWith(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return failWith(errno);
    // The name no longer exists; clearing it keeps discard() from unlinking.
    temporary.clear();
    // Make the rename itself durable; a failure here loses nothing already written.
    int dir = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::discard() {
    if (toStandardOutput) {
        // Standard output belongs to the process, so it is forgotten, not closed.
        fd = -1;
        return;
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    if (file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit()) return true;
    error = file.error();
    return false;
}

}  // namespace pelagon::host
