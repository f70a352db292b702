// The temporary an output file is written to before it replaces its target, as
// AtomicFile and the bake's presized caches use it.
//
// It lies beside the target as ".NAME.XXXXXX" (NAME cut to 200 bytes, so the
// name stays within the usual 255-byte limit), is created exclusively, open for
// reading and writing in binary mode, and has the permissions the target will
// have: an old file's, or 0666 less the umask (on Windows the runtime's default).
//
// On Windows the temporary is marked for deletion from its creation until its
// commit: a process that ends without committing it leaves nothing behind,
// since the system removes the file when its last handle closes. The mark is
// set just after the file is made and cleared just before it is renamed; a
// process ended between those steps would leave the file, so the program's own
// ways of ending early (EndProcessKeepingNoTemporary) wait for them. Only
// TerminateProcess from outside can still fall between them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelagon::io {

// The descriptor of a new temporary for target, its path in name; -1 with errno
// set (and nothing left on the disk) on failure.
int CreateTemporaryFor(const std::string& target, std::string& name);

// When a committed file is made durable: by its commit (the data synced before
// the rename, the folder after it), or later, together with the other files a
// record will list, before that record is written (SyncedRecord.h). Either way
// the rename puts the whole file in place in one step.
enum class Sync { Now, Later };

// Closes fd and puts the temporary at name in the place of target in one step
// (an old file there is replaced, never lost); with Sync::Now its data is synced
// to the disk first and the rename made durable where the system allows, with
// Sync::Later the system is only asked to start writing the data back. False,
// with the system's reason, when a step fails; fd is closed either way and the
// temporary is left for the caller to remove.
bool CommitTemporary(int fd, const std::string& name, const std::string& target, Sync sync, std::string& reason);

// Syncs the data and size of the file at path to the disk; a FIFO or a device
// at the path (an output written straight into it) has nothing to sync. False
// with the system's reason.
bool SyncFile(const std::string& path, std::string& reason);
// Makes the names in a folder durable, where the system allows (POSIX: fsync of
// the folder; Windows keeps them in its journal).
void SyncFolder(const std::string& folder);
// Syncs the files at paths, their data, sizes and names, as SyncFile on each and
// SyncFolder on each of their folders would. Where every file lies on a local
// filesystem that can write all it holds in one step (Linux: ext4, XFS, Btrfs,
// F2FS), that filesystem is synced once instead (syncfs): what is dirty there
// goes out together with one flush of the disk's cache, where a sync per file
// waits on each in turn and holds up whoever is making files beside them. A FIFO
// or a device at a path has nothing to sync. False with the path that failed and
// the system's reason.
bool SyncTogether(const std::vector<std::string>& paths, std::string& failed, std::string& reason);
// The folder of a path: "." for a bare name.
std::string FolderOf(const std::string& path);

// Closes fd (when not -1) and removes the temporary at name (when not empty).
void DiscardTemporary(int fd, const std::string& name);

// Positional I/O on a temporary, which worker processes may write too (a point
// cache, a frame at a time): each call names its offset and relies on no file
// position, which processes sharing the file would share.
// Writes the n bytes at offset; false with errno set.
bool WriteAt(int fd, std::uint64_t offset, const char* data, std::size_t n);
// Writes the n bytes at the end of the file, however long it is by then (a
// file opened to append, such as a journal); false with errno set.
bool Append(int fd, const char* data, std::size_t n);
// Reads up to n bytes at offset: how many, 0 at the end, -1 with errno set.
long long ReadAt(int fd, std::uint64_t offset, char* data, std::size_t n);
// Sets the file's size, zeros where it grows; false with errno set.
bool ResizeFile(int fd, std::uint64_t size);

#if defined(_WIN32)
// Windows has no fork: a worker process is another instance of the program,
// and a temporary reaches it as a handle duplicated into it.
// The handle of fd duplicated into process (a process handle), as a number for
// the worker; 0 with the system's reason.
std::uint64_t ShareWithProcess(int fd, void* process, std::string& reason);
// In the worker: a descriptor for such a handle; -1 with errno set.
int AdoptSharedHandle(std::uint64_t handle);

// Ends this process at once with exitCode, though never inside the steps that
// make and mark a temporary or unmark and rename it: every temporary not yet
// committed goes with the process.
[[noreturn]] void EndProcessKeepingNoTemporary(unsigned exitCode);
// From now on Ctrl+C, Ctrl+Break and the console's closing end the process as
// the system's default does (exit code 0xC000013A), through
// EndProcessKeepingNoTemporary.
void EndCleanlyOnConsoleEvents();
#endif

}  // namespace pelagon::io
