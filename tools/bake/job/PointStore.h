// The vertices of a part's frames, kept beside its record (DIR/parts/
// part-K-of-M.points) until a gather writes the point caches from them: slot k
// holds the part's k-th frame as a PC2 sample (x, y, z float32 little-endian per
// vertex). Slots are written in place, at their offsets, by worker processes
// forked after open() (on Windows each opens the store itself); the bake syncs
// the store before it records the frames (io/SyncedRecord.h). A resume keeps
// the slots that still match their recorded digests.
//
// The same class writes a point cache in place: its slots then begin after
// the cache's header (base) and hold each frame in the cache's byte order
// (big-endian for MDD); read() gives a slot back as a PC2 sample whatever the
// order, so that one digest checks a frame in either cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/Point.h"

namespace pelagon::bake {

class PointStore {
public:
    PointStore() = default;
    ~PointStore();
    PointStore(const PointStore&) = delete;
    PointStore& operator=(const PointStore&) = delete;

    // Opens the store at path for frames of `points` vertices, made when
    // missing; keep: a file already there stays as it is (else it starts empty).
    // False with a one-line error.
    bool open(const std::string& path, std::int32_t points, bool keep, std::string& error);
    // Opens (or makes) a point cache to write frames into in place, at least
    // `size` bytes long (a shorter file is lengthened, nothing in it lost),
    // frame k at base + k * 12 * points. False with a one-line error.
    bool openInPlace(const std::string& path, std::int32_t points, std::uint64_t base, bool bigEndian,
                     std::uint64_t size, std::string& error);
    // Opens the store at path to read its slots, when there is one: Absent when
    // there is no file, Unreadable with a one-line error when it is there but
    // cannot be read (a folder or a FIFO in its place included).
    enum class Opened { Open, Absent, Unreadable };
    Opened openToRead(const std::string& path, std::int32_t points, std::string& error, std::uint64_t base = 0,
                      bool bigEndian = false);
    // Writes slot k. False with a one-line error.
    bool write(std::size_t k, std::string_view bytes, std::string& error) const;
    // Writes the points into slot k in the store's byte order, made in bytes
    // (kept by the caller from frame to frame), which then holds the frame as
    // a PC2 sample. False with a one-line error.
    bool writePoints(std::size_t k, const Point3* points, std::int32_t count, std::string& bytes,
                     std::string& error) const;
    // Writes a PC2 sample (a slot as read() gives it) into slot k in the
    // store's byte order; sample is as it was after. False with a one-line
    // error.
    bool writeSample(std::size_t k, std::string& sample, std::string& error) const;
    // Writes bytes at the file's start (a cache's header). False with a
    // one-line error.
    bool writeHeader(std::string_view bytes, std::string& error) const;
    // Reads slot k. False with a one-line error (a short file included).
    bool read(std::size_t k, std::string& bytes, std::string& error) const;
    void close();

    std::uint64_t slotBytes() const { return bytesPerSlot; }
    bool isOpen() const { return fd >= 0; }
    bool bigEndian() const { return swapped; }
    // Makes what was written durable. False with a one-line error.
    bool sync(std::string& error) const;
    const std::string& path() const { return file; }

private:
    bool writeAt(std::uint64_t at, std::string_view bytes, std::string& error) const;

    std::string file;
    int fd = -1;
    std::uint64_t bytesPerSlot = 0;
    std::uint64_t first = 0;  // where slot 0 begins
    bool swapped = false;     // slots big-endian
};

}  // namespace pelagon::bake
