// The rule of a bake folder: DIR/.pelagon.lock, taken with flock (which also
// holds over NFSv4 on Linux) and a byte-range lock of the file's first byte on
// the same open file; on Windows the lock of that byte alone, which under Wine
// and through Samba is a POSIX lock of the same byte, so that the two programs
// keep each other out. A plain bake, a gather and a resume of a whole
// bake hold the folder exclusively; the parts of one bake hold it shared, and
// each part holds DIR/parts/part-K-of-M.lock exclusively. Nothing waits: a lock
// another writer holds is an error at once. Only an exclusive holder removes
// temporaries or an earlier bake's outputs.
//
// The locks belong to the open files, which worker processes forked later share:
// they hold until the last of those processes ends. The lock files stay in the
// folder (removing one that another process may be opening would let two
// writers lock two different files).
//
// A lock file is opened without following a symbolic link (one is refused, as
// is anything but a regular file), and the lock counts only once its path still
// names the file locked. A lock file removed or replaced while held (a clean-up
// of dot files) would let another bake take a fresh one: so before every file a
// writer commits and every record it writes it asks stillHeld, and stops when
// the path no longer names its file. On Windows the lock files are open without
// delete sharing, so that they cannot be removed or renamed while held.
#pragma once

#include <cstdint>
#include <string>

namespace pelagon::bake {

constexpr const char* kLockName = ".pelagon.lock";

class FolderLock {
public:
    enum class Mode { Exclusive, Shared };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes DIR/.pelagon.lock (made when missing). False with a one-line error
    // that names the folder when another bake holds it, or why it cannot be
    // opened.
    bool lockFolder(const std::string& dir, Mode mode, std::string& error);
    // Takes the lock file of one part exclusively (its folder must exist).
    // `part` is "2/4" for the message.
    bool lockPart(const std::string& path, const std::string& dir, const std::string& part, std::string& error);

    bool exclusive() const { return folderMode == Mode::Exclusive && folderFd >= 0; }
    // Whether DIR/.pelagon.lock was there before lockFolder: a bake wrote the
    // folder before.
    bool foundLockFile() const { return found; }

    // Whether the paths of the locks taken still name the files locked. False
    // with the one-line error (the lock was removed or replaced; another bake
    // may be writing the folder).
    bool stillHeld(std::string& error) const;

private:
    // One lock file held: its path and which file it is.
    struct Held {
        std::string path;
        std::uint64_t device = 0, inode = 0;
    };

    int folderFd = -1;  // on Windows 0 once locked
    int partFd = -1;
#if defined(_WIN32)
    void* folderHandle = nullptr;
    void* partHandle = nullptr;
#endif
    Mode folderMode = Mode::Shared;
    bool found = false;
    std::string folder;
    Held folderFile, partFile;
};

// lock->stillHeld, true without a lock.
inline bool lockStillHeld(const FolderLock* lock, std::string& error) { return !lock || lock->stillHeld(error); }

}  // namespace pelagon::bake
