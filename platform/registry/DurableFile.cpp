#include "platform/registry/DurableFile.h"
#include "platform/base/Error.h"
#include "platform/registry/SettingsSnapshot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform::detail {
namespace {

FileStamp FromStat(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.dev = static_cast<std::uint64_t>(st.st_dev);
    s.ino = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.mode = static_cast<std::uint32_t>(st.st_mode);
    return s;
}

std::string HostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "host";
    std::string h = host;
    for (char& c : h)
        if (c == '/' || c == '.') c = '_';
    return h;
}

// Writable by access(2) and by its mode bits (which root would otherwise ignore).
bool Writable(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::atomic<std::int64_t> g_steps{0};

// One step of a replace; dies here when the test hook asks for it.
void Step(std::int64_t killAt) {
    const std::int64_t n = ++g_steps;
    if (killAt > 0 && n == killAt) ::raise(SIGKILL);
}

std::int64_t KillHook() {
    const char* v = std::getenv("BVR_DURABLE_KILL_AT_STEP");
    return (v && *v) ? std::strtoll(v, nullptr, 10) : 0;
}

} // namespace

std::int64_t DurableStepsSoFar() { return g_steps.load(); }

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileStamp StampOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return FromStat(st);
}

bool TooNewToTrust(const FileStamp& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    constexpr std::int64_t kStep = 50'000'000;
    return ns - st.mtimeNs < kStep || ns - st.ctimeNs < kStep;
}

ReadResult ReadCapped(const std::string& path, std::size_t cap) {
    ReadResult r;
    // O_NONBLOCK: a pipe without a writer or a device must not hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        r.error = errno;
        struct stat st;
        if (r.error != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) r.notRegular = true;
        return r;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        r.error = errno;
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = EINVAL;
        r.notRegular = true;
        ::close(fd);
        return r;
    }
    r.stamp = FromStat(st);
    auto want = static_cast<std::size_t>(st.st_size);
    if (want > cap) {
        want = cap;
        r.truncated = true;
    }
    try {
        r.bytes.resize(want);
    } catch (const std::bad_alloc&) {
        r.error = ENOMEM;
        ::close(fd);
        return r;
    }
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, r.bytes.data() + got, want - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = errno;
            break;
        }
        if (n == 0) break; // shrank while reading
        got += static_cast<std::size_t>(n);
    }
    r.bytes.resize(got);
    if (!r.truncated && r.error == 0) {
        // A file that grew while being read is not known to be complete.
        char extra;
        ssize_t n = ::read(fd, &extra, 1);
        if (n > 0) r.truncated = true;
    }
    ::close(fd);
    return r;
}

std::string ReadFailure(const ReadResult& r) {
    if (r.notRegular) return "it is not a regular file";
    return std::string("it cannot be read (") + std::strerror(r.error) + ")";
}

bool MayReplace(const std::string& path) {
    struct stat st;
    std::string folder = FolderOf(path);
    if (::stat(path.c_str(), &st) == 0) {
        if (!Writable(path, st)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // The folder must take the temporary file and the rename; a missing folder is created
    // from its nearest existing parent.
    for (;;) {
        if (::stat(folder.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) && Writable(folder, st) &&
                   ::access(folder.c_str(), X_OK) == 0;
        if (errno != ENOENT || folder == "/" || folder == ".") return false;
        folder = FolderOf(folder);
    }
}

std::string FollowLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = path;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

FileLock::~FileLock() {
    // The flock first: where it is the process's own (a network file system), closing any of
    // the file's descriptors lets it go, so no other thread of ours may hold it by then.
    if (fd_ >= 0) ::close(fd_);
    if (writers_) writers_->unlock();
}

int FileLock::Acquire(const std::string& lockPath, std::timed_mutex& writers) {
    const auto until = std::chrono::steady_clock::now() + kLockWaitLimit;
    if (!writers.try_lock_until(until)) return ETIMEDOUT;
    const auto fail = [&](int e) {
        writers.unlock();
        return e;
    };
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(EINVAL);
    }
    // Another process's lock is waited for in short naps, holding only this file's writers'
    // mutex, which no reader takes.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (e != EWOULDBLOCK && e != EINTR) {
            ::close(fd);
            return fail(e);
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return fail(ETIMEDOUT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fd_ = fd;
    writers_ = &writers;
    return 0;
}

int ReplaceDurably(const std::string& path, const std::string& tmpPath, std::string_view bytes,
                   std::uint32_t newMode) {
    struct stat old;
    bool hadOld = ::stat(path.c_str(), &old) == 0;
    ::unlink(tmpPath.c_str()); // left by a writer that died; we hold the lock
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(newMode));
    if (fd < 0) return errno;
    const std::int64_t killAt = KillHook();
    Step(killAt);
    const std::size_t half = bytes.size() / 2;
    int err = WriteAll(fd, bytes.substr(0, half));
    Step(killAt);
    if (err == 0) err = WriteAll(fd, bytes.substr(half));
    Step(killAt);
    if (err == 0 && hadOld) {
        ::fchmod(fd, old.st_mode & 07777);
        if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Owned by us now; still readable and writable as before.
        }
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) Step(killAt);
    if (err == 0 && ::rename(tmpPath.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmpPath.c_str());
        return err;
    }
    Step(killAt);
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

std::string BusyRefusal(const std::string& path) {
    return "Another program kept the settings file " + path + " locked for more than " +
           std::to_string(kLockWaitLimit.count()) + " seconds. It has not been changed.";
}

std::string DamagedRefusal(const std::string& path, const std::string& problem) {
    return "The settings file " + path + " cannot be rewritten safely (" + problem +
           "). It has not been changed, so nothing stored there is lost.";
}

std::string TooLargeRefusal(const std::string& path, std::size_t cap) {
    return "The settings file " + path + " would grow beyond the " + std::to_string(cap >> 20) +
           " MB its readers accept. It has not been changed.";
}

std::string DeniedRefusal(const std::string& path) {
    return "This program may not change the settings file " + path + ".";
}

std::string FailedRefusal(const std::string& path, std::string_view step, int error) {
    return "The settings file " + path + " could not be " + std::string(step) + " (" + std::strerror(error) +
           "). It has not been changed.";
}

int MakeFolders(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return ec.value();
    return 0;
}

void WarnOnce(const std::string& key, const std::string& message) {
    static auto* m = new std::mutex;
    // The keys said last, as hashes in a fixed ring: a long run that meets many damaged
    // versions forgets the oldest, and nothing is allocated per key (memory that grew with
    // every damaged version would look like a leak to the leak checkers).
    static std::array<std::size_t, 1024> said{};
    static std::size_t next = 0;
    const std::size_t h = std::hash<std::string>{}(key) | 1; // 0 marks a free place
    std::lock_guard<std::mutex> g(*m);
    if (std::find(said.begin(), said.end(), h) != said.end()) return;
    said[next++ % said.size()] = h;
    std::fprintf(stderr, "%s\n", message.c_str());
}

// A settings file may sit in a folder that other computers write too, where our lock may
// not reach them: a name of its own for every write, so that two writers can never rename
// each other's half-written file over the settings. The name says which computer and which
// process wrote it, so that what a killed writer left can be told from a live one's.
std::string TemporaryNameFor(const std::string& path) {
    const std::string folder = FolderOf(path), base = BaseName(path);
    thread_local std::mt19937_64 random{std::random_device{}()};
    char tag[48];
    std::snprintf(tag, sizeof tag, "%ld-%016llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random()));
    return folder + "/." + base + "." + HostName() + "." + tag + ".tmp";
}

// A temporary file of another computer is taken as dead only when it is this old: a live
// write holds its file for far less than the lock limit.
constexpr auto kForeignTemporaryAge = std::chrono::minutes(10);

// Removes the temporary files that killed writers left beside the file: this computer's
// when their process is gone, any other's when they are old. Called under the file's lock.
void RemoveLeftTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string folder = FolderOf(path), base = BaseName(path);
    const std::string prefix = "." + base + ".";
    const std::string host = HostName();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // "<host>.<pid>-<16 hex digits>", or without the host as earlier versions wrote it.
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dot = middle.rfind('.');
        const std::string owner = dot == std::string::npos ? std::string() : middle.substr(0, dot);
        const std::string tag = dot == std::string::npos ? middle : middle.substr(dot + 1);
        const std::size_t dash = tag.find('-');
        if (dash == 0 || dash == std::string::npos || tag.size() - dash - 1 != 16 ||
            tag.find_first_not_of("0123456789") != dash ||
            tag.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos)
            continue;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        bool dead;
        if (owner == host) {
            const long pid = std::strtol(tag.c_str(), nullptr, 10);
            dead = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        } else {
            const auto age = std::chrono::system_clock::now() -
                             std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
            dead = age > kForeignTemporaryAge;
        }
        if (dead) ::unlink(it->path().c_str());
    }
}

namespace {

// One thread's snapshot: the versions read under it, by file, and the first damaged one.
struct Snapshot {
    int depth = 0;
    std::map<std::string, std::shared_ptr<const void>> versions;
    std::string damage;
};

Snapshot& ThisThreadsSnapshot() {
    thread_local Snapshot s;
    return s;
}

} // namespace

bool SnapshotActive() { return ThisThreadsSnapshot().depth > 0; }

const std::shared_ptr<const void>* Pinned(const std::string& key) {
    Snapshot& s = ThisThreadsSnapshot();
    if (s.depth == 0) return nullptr;
    auto it = s.versions.find(key);
    return it == s.versions.end() ? nullptr : &it->second;
}

void Pin(const std::string& key, std::shared_ptr<const void> version, const std::string& path,
         const std::string& damage) {
    Snapshot& s = ThisThreadsSnapshot();
    if (s.depth == 0) return;
    s.versions[key] = std::move(version);
    if (!damage.empty() && s.damage.empty())
        s.damage = "The settings file " + path + " could not be read completely (" + damage +
                   "); the values it could not give are their defaults.";
}

} // namespace platform::detail

namespace platform {

ScopedSettingsSnapshot::ScopedSettingsSnapshot() { ++detail::ThisThreadsSnapshot().depth; }

ScopedSettingsSnapshot::~ScopedSettingsSnapshot() {
    detail::Snapshot& s = detail::ThisThreadsSnapshot();
    if (--s.depth == 0) s = {};
}

void ScopedSettingsSnapshot::NoteDamage() const {
    if (const std::string& damage = detail::ThisThreadsSnapshot().damage; !damage.empty())
        NoteRefusal(err::PathFileAccess, damage);
}

} // namespace platform
