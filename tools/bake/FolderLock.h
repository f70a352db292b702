// The rule of a bake folder: DIR/.pelagon.lock, taken with flock (which also
// holds over NFSv4 on Linux; on Windows a lock of the file's first byte). A plain bake, a gather and a resume of a whole
// bake hold the folder exclusively; the parts of one bake hold it shared, and
// each part holds DIR/parts/part-K-of-M.lock exclusively. Nothing waits: a lock
// another writer holds is an error at once. Only an exclusive holder removes
// temporaries or an earlier bake's outputs.
//
// The locks belong to the open files, which worker processes forked later share:
// they hold until the last of those processes ends. The lock files stay in the
// folder (removing one that another process may be opening would let two
// writers lock two different files).
#pragma once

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

private:
    int folderFd = -1;  // on Windows 0 once locked
    int partFd = -1;
#if defined(_WIN32)
    void* folderHandle = nullptr;
    void* partHandle = nullptr;
#endif
    Mode folderMode = Mode::Shared;
};

}  // namespace pelagon::bake
