// Whether a bake folder's file system carries the folder's locks
// (FolderLock.h) to every machine that may write it. flock and the byte-range
// lock keep two writers out of one folder only where each client sees the
// others' locks: a local file system (its one client is this machine), NFS
// with its locks sent to the server, CephFS, GlusterFS, GPFS, Lustre mounted
// with flock, SMB with byte-range locks sent to the server. FUSE file systems
// but GlusterFS's and Ceph's clients (sshfs keeps locks in each machine's
// kernel), NFS mounted with nolock or local_lock, Lustre without flock, SMB
// with nobrl, and every file system not in the table do not: a bake, part or
// gather refuses such a folder unless told (--unshared-locks).
//
// The file system is told from statfs's magic number and its line of
// /proc/self/mountinfo (its type, FUSE's subtype, the options). The check is
// Linux's; on Windows nothing is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelagon::bake {

// One line of /proc/self/mountinfo (proc(5)); the paths with their octal
// escapes (\040 a space) undone.
struct MountLine {
    unsigned major = 0, minor = 0;
    std::string root, mountPoint, mountOptions, type, source, superOptions;
};

// The line's fields, or nothing when it is not such a line.
std::optional<MountLine> parseMountLine(std::string_view line);

// What a file system does with the locks of the folders on it: carried to
// every client or not, and its name for a message ("fuse.sshfs", "nfs4
// mounted with local_lock=flock").
struct ShareLocks {
    bool carried = false;
    bool known = false;  // in the table, rather than refused as unknown
    std::string name;
};

// magic: statfs's f_type; mount: the file system's mountinfo line (empty
// fields when it was not found).
ShareLocks judgeShare(std::uint32_t magic, const MountLine& mount);

// The one-line refusal of dir (or, until it is made, of the nearest folder
// above it) when its file system does not carry locks to other machines,
// naming the file system and the README's section; nothing where it does,
// where it cannot be told, or on Windows.
std::optional<std::string> unsharedLocksRefusal(const std::string& dir);

// The refusal's text for a share judged so.
std::string unsharedLocksText(const std::string& dir, const ShareLocks& share);

}  // namespace pelagon::bake
