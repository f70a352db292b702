// The vertices of a part's frames, kept beside its record (DIR/parts/
// part-K-of-M.points) until a gather writes the point caches from them: slot k
// holds the part's k-th frame as a PC2 sample (x, y, z float32 little-endian per
// vertex). Slots are written in place, at their offsets, by worker processes
// forked after open() (on Windows each opens the store itself); the bake syncs
// the store before it records the frames (io/SyncedRecord.h). A resume keeps
// the slots that still match their recorded digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    // Opens the store at path to read its slots, when there is one: Absent when
    // there is no file, Unreadable with a one-line error when it is there but
    // cannot be read (a folder or a FIFO in its place included).
    enum class Opened { Open, Absent, Unreadable };
    Opened openToRead(const std::string& path, std::int32_t points, std::string& error);
    // Writes slot k. False with a one-line error.
    bool write(std::size_t k, std::string_view bytes, std::string& error) const;
    // Reads slot k. False with a one-line error (a short file included).
    bool read(std::size_t k, std::string& bytes, std::string& error) const;
    void close();

    std::uint64_t slotBytes() const { return bytesPerSlot; }
    const std::string& path() const { return file; }

private:
    std::string file;
    int fd = -1;
    std::uint64_t bytesPerSlot = 0;
};

}  // namespace pelagon::bake
