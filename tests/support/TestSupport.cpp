/*
 * Implements the shared test helpers: scratch folders under BVR_TEST_TMP that are deleted with all
 * their contents, guards that put back an environment variable or the working folder when they go,
 * stderr capture by pointing fd 2 at a file, a forked child that holds flock locks until it is
 * killed, and small file, tool and random-data helpers. The guards restore in their destructors,
 * so a guard's scope sets how long its change lasts.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir(const std::string& tag) {
    const char* base = std::getenv("BVR_TEST_TMP");
    // Falls back to the system temp folder when BVR_TEST_TMP is unset or empty.
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string tmpl = (root / (tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so tmpl becomes the path of the folder it created.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make read-only children removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // Errors go to ec, so removal never throws out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Keeps the prior value, so the destructor can set it back, or unset the variable when there
    // was none.
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

std::string CaptureStderr(const std::function<void()>& work) {
    TempDir dir("stderr");
    const std::string path = dir / "stderr.txt";
    // Flushing before the swap keeps earlier buffered output out of the file; the flush after the
    // work puts the work's output into the file before fd 2 is restored.
    std::fflush(stderr);
    // The original fd 2 is duplicated here so that it can be put back once the work is done.
    const int saved = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    work();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return ReadFile(path);
}

AnotherProgramsLock::AnotherProgramsLock(const std::vector<std::string>& lockFiles) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("no pipe for the lock holder");
    pid_ = ::fork();
    // The child takes every lock, writes one byte to say it is ready, then sleeps until SIGKILL. A
    // failed open or flock exits with status 1, which closes the pipe.
    if (pid_ == 0) {
        for (const std::string& l : lockFiles) {
            const int fd = ::open(l.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        }
        (void)!::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child holds every lock or has exited, since its exit makes the read return
    // 0. A failed fork (pid -1) also counts as not holding.
    const bool holding = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (!holding) throw std::runtime_error("the lock holder could not take its locks");
}

AnotherProgramsLock::~AnotherProgramsLock() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        // Only names ending in ".tmp" are kept; sorting gives the same order whatever order the
        // folder lists them in.
        if (n.ends_with(".tmp")) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    // A given seed always gives the same bytes; each byte is the low 8 bits of one 32-bit draw.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::string ToolPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // With PATH unset, only /usr/bin and /bin are searched. Empty entries are skipped, not treated
    // as the current folder.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path p = std::filesystem::path(dir) / program;
        if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

bool HaveTool(const std::string& program) {
    // Unlike ToolPath, this asks the shell, so it also reports shell builtins.
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RunTool(const std::string& command) {
    std::string out;
    // pclose runs when p goes and waits for the command. An empty result means either popen failed
    // or the command printed nothing.
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    return out;
}

} // namespace testsupport
