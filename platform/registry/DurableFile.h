// File plumbing shared by the registry and the profile files: change stamps for cache
// checks, capped reads, the write-permission rule, an exclusive lock beside a file, and the
// durable replace (temporary file, fsync, rename, fsync of the folder).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::detail {

// What identifies one version of a file: equal stamps mean the same contents.
struct FileStamp {
    bool exists = false;
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtimeNs = 0, ctimeNs = 0;
    std::uint32_t mode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path);

// The folder part of a path ("." when it has none, "/" for the root).
std::string FolderOf(const std::string& path);
// The name after the last "/" (the whole path when it has none).
std::string BaseName(const std::string& path);

// File times tick in steps of a few milliseconds, so a program rewriting a file in place
// within the same step leaves its stamp unchanged. A version this new must be read again at
// the next call instead of trusted.
bool TooNewToTrust(const FileStamp& stamp);

struct ReadResult {
    int error = 0;          // errno of the failure; ENOENT when the file does not exist
    bool notRegular = false; // a folder, pipe, device or socket: refused without reading
    bool truncated = false; // the file is larger than the cap; bytes hold its start
    std::string bytes;
    FileStamp stamp;        // of the file actually read
};

// Reads at most `cap` bytes of the file. Nothing at the path can make it wait: the open never
// blocks, and only a regular file is read.
ReadResult ReadCapped(const std::string& path, std::size_t cap);

// Why a read failed, as a message's parenthesis: "it is not a regular file", "it cannot be
// read (Permission denied)".
std::string ReadFailure(const ReadResult& r);

// Whether this process may replace the file: the file (or, while it is missing, the nearest
// existing folder above it) is writable by access(2) and carries a write bit in its mode,
// and so is its folder. The mode rule holds for root as well.
bool MayReplace(const std::string& path);

// The file a path finally names when it is a symbolic link, so that a replace keeps the link.
std::string FollowLinks(const std::string& path);

// How long a writer waits for another writer of the same file, in this process or another.
inline constexpr std::chrono::seconds kLockWaitLimit{5};

// The writers' mutex of this process for one file (for file systems whose locks do not keep
// threads of one process apart), then an exclusive flock on its lock file, held for the
// lifetime of the object. Nothing else waits on `writers`: readers never take it.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Creates the lock file when needed and waits for both locks, kLockWaitLimit at most;
    // returns 0, ETIMEDOUT when another writer kept them, or errno (EINVAL: the lock file is
    // not a regular file).
    int Acquire(const std::string& lockPath, std::timed_mutex& writers);

private:
    int fd_ = -1;
    std::timed_mutex* writers_ = nullptr;
};

// A temporary file's name for one write of `path`: ".<name>.<host>.<pid>-<random>.tmp" in the
// same folder. A folder that other computers write too may not carry our lock to them: with
// a name of its own, no writer can rename another's half-written file over the settings.
std::string TemporaryNameFor(const std::string& path);

// Removes the temporary files beside `path` that killed writers left: this computer's when
// their process is gone, any other's when they are ten minutes old. Called under the file's
// lock.
void RemoveLeftTemporaries(const std::string& path);

// Replaces `path` with `bytes` durably: writes `tmpPath` (same folder, TemporaryNameFor),
// fsyncs it, renames it over `path` and fsyncs the folder.
// The new file keeps the old file's mode (and owner, where allowed); a new file gets
// `newMode` (less the umask). Returns 0 or errno; on failure `path` is untouched.
int ReplaceDurably(const std::string& path, const std::string& tmpPath, std::string_view bytes,
                   std::uint32_t newMode);

// Test hook: BVR_DURABLE_KILL_AT_STEP=N makes the process kill itself (SIGKILL) at the Nth step
// of its durable replaces, counted from its start: each replace takes five steps (temporary
// file created; half of the bytes written; all written; flushed and closed; renamed, before the
// folder is flushed). Read at every replace; never set outside tests.
std::int64_t DurableStepsSoFar();

// Why a settings write was refused, naming the file; the registry and the profile files say
// the same things in the same words.
std::string BusyRefusal(const std::string& path);   // the lock was not had within the limit
std::string DamagedRefusal(const std::string& path, const std::string& problem);
std::string TooLargeRefusal(const std::string& path, std::size_t cap);
std::string DeniedRefusal(const std::string& path);
std::string FailedRefusal(const std::string& path, std::string_view step, int error); // "written", "locked"

// The thread's pinned versions while a ScopedSettingsSnapshot (SettingsSnapshot.h) is alive:
// Pinned gives the version kept under `key` (a file's kind and path), null when there is no
// snapshot or nothing is kept yet; Pin keeps one, with the file's damage ("" when whole).
bool SnapshotActive();
const std::shared_ptr<const void>* Pinned(const std::string& key);
void Pin(const std::string& key, std::shared_ptr<const void> version, const std::string& path,
         const std::string& damage);

// Creates the folder and its parents; returns 0 or errno.
int MakeFolders(const std::string& folder);

// Writes a line to stderr once per key in this process.
void WarnOnce(const std::string& key, const std::string& message);

} // namespace platform::detail
