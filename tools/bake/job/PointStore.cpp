/*
 * Keeps the vertices of frames in a file of equal slots, 12 bytes a point, with slot k at first +
 * k * bytesPerSlot. An open call sets the layout, and the reads and writes after it depend on
 * that. Transfers name their own offset instead of moving a file position, so processes can fill
 * different slots of one file. Callers see samples as little-endian floats; a big-endian file is
 * converted on the way in and out.
 */
#include "tools/bake/job/PointStore.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/TemporaryFile.h"
#include "sdk/Point.h"
#include "tools/formats/ByteOrder.h"

namespace pelagon::bake {
namespace {

// err is passed by value, so the calls that build the message cannot disturb it through errno.
std::string failure(const char* what, const std::string& path, int err) {
    return std::string("cannot ") + what + " " + io::quote(path) + ": " + std::strerror(err);
}

#if defined(_WIN32)
// ReadFile and WriteFile at the offset: no file position, which the worker
// processes holding the store would share, and a full disk reported as such
// (the C runtime's _write gives EINVAL under Wine).
long long positioned(int fd, void* data, std::size_t n, std::uint64_t at, bool writing) {
    if (!writing) return io::ReadAt(fd, at, static_cast<char*>(data), n);
    // WriteAt reports only success or failure, so success counts as all n bytes written.
    return io::WriteAt(fd, at, static_cast<const char*>(data), n) ? static_cast<long long>(n) : -1;
}
#else
long long positioned(int fd, void* data, std::size_t n, std::uint64_t at, bool writing) {
    return writing ? ::pwrite(fd, data, n, off_t(at)) : ::pread(fd, data, n, off_t(at));
}
#endif

// Each 4-byte word of the bytes reversed: big-endian floats to little-endian.
void swapWords(std::string& bytes) {
    // 1.0f goes from 00 00 80 3F to 3F 80 00 00. Swapping twice restores the bytes, which
    // writeSample relies on.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
}


}  // namespace

PointStore::~PointStore() { close(); }

void PointStore::close() {
    if (fd >= 0) ::close(fd);
    // Marks the store closed, so a second close, such as the destructor's, does not close a
    // descriptor number that has since been reused.
    fd = -1;
}

bool PointStore::open(const std::string& path, std::int32_t points, bool keep, std::string& error) {
    close();
    file = path;
    // Widened before multiplying: 12 bytes a point passes the 32-bit signed range at about 179
    // million points. With 25 points a slot is 300 bytes, so slot 3 of a file whose first is 100
    // starts at byte 1000.
    bytesPerSlot = std::uint64_t(points) * 12;
    first = 0;
    swapped = false;
    int flags = O_RDWR | O_CREAT;
#if defined(_WIN32)
    flags |= O_BINARY;
#else
    flags |= O_CLOEXEC | O_NOFOLLOW;  // a link in DIR/parts would write elsewhere
#endif
    // With keep the slots already in the file survive, whether from an earlier run or from another
    // process.
    if (!keep) flags |= O_TRUNC;
    fd = io::OpenFile(path, flags, 0666);
    if (fd < 0) {
        error = failure("write", path, errno);
        return false;
    }
    return true;
}

bool PointStore::openInPlace(const std::string& path, std::int32_t points, std::uint64_t base, bool bigEndian,
                             std::uint64_t size, std::string& error) {
    // Opened with keep, since truncating would wipe slots other processes have written. open
    // resets first and swapped, so both are set only after it.
    if (!open(path, points, true, error)) return false;
    first = base;
    swapped = bigEndian;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = failure("write", path, errno);
        return false;
    }
    // Whoever comes first gives the file its size; the others find it so.
    // Lengthening keeps every byte already written.
    if (std::uint64_t(st.st_size) < size) {
#if defined(_WIN32)
        const int made = ::_chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1;
#else
        // Another process may have lengthened the file since the fstat; setting the same length
        // again changes nothing, so the processes must agree on size.
        const int made = ::ftruncate(fd, off_t(size));
#endif
        if (made != 0) {
            error = failure("write", path, errno);
            return false;
        }
    }
    return true;
}

bool PointStore::sync(std::string& error) const {
#if defined(_WIN32)
    const int done = ::_commit(fd);
#else
    const int done = ::fsync(fd);
#endif
    if (done != 0) {
        error = failure("write", file, errno);
        return false;
    }
    return true;
}

bool PointStore::writePoints(std::size_t k, const Point3* points, std::int32_t count, std::string& bytes,
                             std::string& error) const {
    // Nothing checks count against the slot: it must equal the points given at opening, or the
    // write leaves part of the slot untouched or runs into the next. Afterwards bytes still holds
    // the little-endian sample.
    bytes.resize(std::size_t(count) * 12);
    char* out = bytes.data();
    for (std::int32_t i = 0; i < count; ++i, out += 12) {
        formats::put32(out, points[i].x, formats::ByteOrder::Little);
        formats::put32(out + 4, points[i].y, formats::ByteOrder::Little);
        formats::put32(out + 8, points[i].z, formats::ByteOrder::Little);
    }
    return writeSample(k, bytes, error);
}

bool PointStore::writeSample(std::size_t k, std::string& sample, std::string& error) const {
    if (!swapped) return write(k, sample, error);
    swapWords(sample);
    const bool written = write(k, sample, error);
    // Swapped back even when the write failed, so the caller gets its sample as it was,
    // little-endian.
    swapWords(sample);
    return written;
}

// Goes to byte 0 whatever first is, and is never swapped: the bytes must already be in the file's
// own order.
bool PointStore::writeHeader(std::string_view bytes, std::string& error) const { return writeAt(0, bytes, error); }

PointStore::Opened PointStore::openToRead(const std::string& path, std::int32_t points, std::string& error,
                                          std::uint64_t base, bool bigEndian) {
    close();
    file = path;
    bytesPerSlot = std::uint64_t(points) * 12;
    first = base;
    swapped = bigEndian;
#if defined(_WIN32)
    fd = io::OpenFile(path, O_RDONLY | O_BINARY);
#else
    // Without waiting on a FIFO for a writer.
    fd = io::OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
#endif
    if (fd < 0) {
        // A file that does not exist is a result of its own, and error is left untouched.
        if (errno == ENOENT) return Opened::Absent;
        error = failure("read", path, errno);
        return Opened::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = failure("read", path, errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = failure("read", path, EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        // This also turns away a FIFO, which the non-blocking open above lets through.
        error = "cannot read " + io::quote(path) + ": not a regular file";
    } else {
        return Opened::Open;
    }
    // Reached only by the three failures above; their message is already built, so closing cannot
    // change the errno it reports.
    close();
    return Opened::Unreadable;
}

bool PointStore::write(std::size_t k, std::string_view bytes, std::string& error) const {
    return writeAt(first + std::uint64_t(k) * bytesPerSlot, bytes, error);
}

bool PointStore::writeAt(std::uint64_t at, std::string_view bytes, std::string& error) const {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        long long n = positioned(fd, const_cast<char*>(data), left, at, true);
        // Interrupted before anything was transferred, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a
            // full disk.
            error = failure("write", file, n < 0 ? errno : ENOSPC);
            return false;
        }
        // A write may take only part of the bytes; the next round continues where it stopped.
        data += n;
        left -= std::size_t(n);
        at += std::uint64_t(n);
    }
    return true;
}

bool PointStore::read(std::size_t k, std::string& bytes, std::string& error) const {
    bytes.resize(std::size_t(bytesPerSlot));
    std::size_t done = 0;
    const std::uint64_t at = first + std::uint64_t(k) * bytesPerSlot;
    while (done < bytes.size()) {
        long long n = positioned(fd, bytes.data() + done, bytes.size() - done, at + done, false);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failure("read", file, errno);
            return false;
        }
        // End of file inside the slot: a file cut short is an error, never a partly filled sample
        // reported as read.
        if (n == 0) {
            error = io::quote(file) + " ends before the vertices of its frame " + std::to_string(k);
            return false;
        }
        done += std::size_t(n);
    }
    // Converted only once the slot is whole, since a partial read can end in the middle of a word.
    if (swapped) swapWords(bytes);
    return true;
}

}  // namespace pelagon::bake
