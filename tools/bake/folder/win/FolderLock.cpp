/*
 * Holds a bake folder, and a part of it, through locked files on Windows. takeLock opens and locks
 * a file and reports its volume and file index; lockFolder and lockPart keep the handle together
 * with that identity. stillHeld later opens each recorded path afresh and compares identities, so
 * it tells whether the path still leads to the locked file. The destructor closes the handles,
 * which lets the locks go.
 */
#include "tools/bake/folder/FolderLock.h"

#include <windows.h>

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/win/SystemError.h"
#include "io/win/WideText.h"

namespace pelagon::bake {
namespace {

// Which file a handle is: its volume and file index, and its attributes.
bool identify(HANDLE file, std::uint64_t& volume, std::uint64_t& index, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves; the high one is widened before the shift so that its
    // bits are not lost.
    index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    attributes = info.dwFileAttributes;
    return true;
}

// The lock file, opened (made when missing) and locked without waiting, as a
// byte-range lock over its first byte. A reparse point (a symbolic link, a
// junction) is opened as itself and refused; no delete sharing, so the file
// cannot be removed or renamed while it is held. An invalid handle with the
// error.
HANDLE takeLock(const std::string& path, bool exclusive, bool& busy, std::string& reason, std::uint64_t& volume,
                std::uint64_t& index) {
    busy = false;
    HANDLE file = CreateFileW(io::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = io::SystemMessage(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    DWORD attributes = 0;
    if (!identify(file, volume, index, attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = "it is a symbolic link or another reparse point";
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    // The zeroed offset and the length of 1 lock byte 0, which works on an empty file too. Without
    // the exclusive flag the lock is shared, and several holders can have it at once.
    OVERLAPPED at = {};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(file, flags, 0, 1, 0, &at)) {
        // Read before any other call can change it. Only a lock violation counts as busy; the
        // callers then report another bake rather than a failure to lock.
        const DWORD error = GetLastError();
        busy = error == ERROR_LOCK_VIOLATION;
        reason = io::SystemMessage(error);
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

void release(void*& handle) {
    if (handle) CloseHandle(static_cast<HANDLE>(handle));
    // Cleared so that a second release does nothing.
    handle = nullptr;
}

}  // namespace

FolderLock::~FolderLock() {
    // The part's lock goes first, so the folder's lock outlasts it when both are held.
    release(partHandle);
    release(folderHandle);
}

bool FolderLock::lockFolder(const std::string& dir, Mode mode, std::string& error) {
    const std::string path = io::JoinPath(dir, kLockName);
    bool busy = false;
    std::string reason;
    std::uint64_t volume = 0, index = 0;
    // Asked before takeLock, which makes a missing file; after it the answer would be yes whenever
    // the lock was taken.
    found = GetFileAttributesW(io::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    HANDLE h = takeLock(path, mode == Mode::Exclusive, busy, reason, volume, index);
    if (h == INVALID_HANDLE_VALUE) {
        error = busy ? "another bake is writing " + io::quote(dir) + " (it holds " + io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    // Reached only with the lock taken, so a refused call changes no member but found.
    folderHandle = h;
    folderMode = mode;
    folderFd = 0;
    folder = dir;
    folderFile = {path, volume, index};
    return true;
}

bool FolderLock::lockPart(const std::string& path, const std::string& dir, const std::string& part,
                          std::string& error) {
    bool busy = false;
    std::string reason;
    std::uint64_t volume = 0, index = 0;
    // A part is locked exclusively whatever the folder's mode, so it has one writer at a time.
    HANDLE h = takeLock(path, true, busy, reason, volume, index);
    if (h == INVALID_HANDLE_VALUE) {
        error = busy ? "another bake is writing part " + part + " of " + io::quote(dir) + " (it holds " +
                           io::quote(path) + ")"
                     : "cannot lock " + io::quote(path) + ": " + reason;
        return false;
    }
    partHandle = h;
    partFile = {path, volume, index};
    return true;
}

bool FolderLock::stillHeld(std::string& error) const {
    for (const Held* h : {&folderFile, &partFile}) {
        // An empty path means that lock was not taken, so there is nothing to check.
        if (h->path.empty()) continue;
        // Without delete sharing the file cannot go; the path is checked all the same.
        HANDLE now = CreateFileW(io::Widen(h->path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        std::uint64_t volume = 0, index = 0;
        DWORD attributes = 0;
        // A path that no longer opens counts as lost, as does one leading to another file. The
        // fields device and inode hold the volume and index that takeLock reported.
        const bool same = now != INVALID_HANDLE_VALUE && identify(now, volume, index, attributes) && volume == h->device &&
                          index == h->inode;
        if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
        if (same) continue;
        error = "the lock " + io::quote(h->path) +
                " was removed or replaced while this bake held it; another bake may be writing " + io::quote(folder);
        return false;
    }
    return true;
}

}  // namespace pelagon::bake
