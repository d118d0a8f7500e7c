// The journal a details save leaves beside the file when it is cut short: taken back at the
// next open only when it is one we wrote for this file and the file holds what that save
// could have left; anything else at its name changes nothing and stands in no save's way.
#include "rozuzezer/core/cHardDiskItem.h"

#include "platform/mmio/Journal.h"
#include "platform/mmio/Mmio.h"
#include "rozuzezer/core/MultimediaAPI.h"
#include "rozuzezer/core/WavFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rozuzezer;
using platform::mmio::Change;
using testsupport::ReadFile;
using testsupport::TempDir;
namespace fx = wavfixture;

namespace {

constexpr uid_t kOtherUser = 12345;
// A station: the item's owner and a colleague, each with a group of their own, both of the
// producers' group that owns the shared folder.
constexpr uid_t kColleague = 12346;
constexpr gid_t kProducers = 12400, kOwnersGroup = 12401, kColleaguesGroup = 12402;

struct Ids {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
const Ids kOwner{kOtherUser, kOwnersGroup, {kOwnersGroup, kProducers}};
const Ids kColleagueIds{kColleague, kColleaguesGroup, {kColleaguesGroup, kProducers}};

// Runs `fn` as another user in a child process and hands back what it returned; without ids,
// here.
std::string RunAs(const std::optional<Ids>& ids, const std::function<std::string()>& fn) {
    if (!ids) return fn();
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        if (::setgroups(ids->groups.size(), ids->groups.data()) != 0 || ::setresgid(ids->gid, ids->gid, ids->gid) != 0 ||
            ::setresuid(ids->uid, ids->uid, ids->uid) != 0)
            std::_Exit(2);
        const std::string out = fn();
        const bool written = ::write(pipe[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        std::_Exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// Children that hold something at the journal's name for the length of one case.
std::vector<pid_t> g_holders;
void EndHolders() {
    for (const pid_t pid : g_holders) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    g_holders.clear();
}

// Writes the bytes into the file that stands there (its inode stays, as after a power cut),
// or a new one, readable and writable by its owner only.
void PutBytes(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void Fill(cHardDiskItem& it, const std::string& title) {
    it.ItemTitle = title;
    it.Notes = std::string(300, 'n');
    it.Originator = "Originator";
    it.OriginationDate = 45000;
    it.AudioEnd = 1;
}

// A file before and after a save, and the journal that save wrote.
struct Save {
    std::string before, after, journal;
};

Save RecordSave(const std::string& path, const std::string& journalPath) {
    Save s;
    s.before = ReadFile(path);
    platform::mmio::ObserveChanges([&](const Change& c) {
        if (c.kind != Change::Wrote || c.path != journalPath) return;
        if (s.journal.size() < c.offset + c.bytes.size()) s.journal.resize(c.offset + c.bytes.size());
        s.journal.replace(c.offset, c.bytes.size(), c.bytes);
    });
    cHardDiskItem it;
    Fill(it, "New title");
    const bool saved = it.SaveToWAVFile(path, 3);
    platform::mmio::ObserveChanges({});
    EXPECT_TRUE(saved && LastChunkWriteError().empty()) << LastChunkWriteError();
    s.after = ReadFile(path);
    return s;
}

struct Paths {
    std::string file, journal, folder;
};

enum class Outcome { TakenBack, Dropped, LeftAlone };

struct Case {
    const char* name;
    // Turns the state a cut-short save left (the file as after it, its journal beside it)
    // into the case's.
    std::function<void(const Paths&, const Save&)> make;
    Outcome outcome;
    bool asRoot;          // needs files of another user
    bool asOwner = false; // the open and the later save are made by the item's owner at a station
    bool keepsTime = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void Chown(const std::string& path, uid_t uid, gid_t gid = static_cast<gid_t>(-1)) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

std::uint64_t Get64(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}
void Set64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The journal with its first replaced range given twice, the second time with other old
// bytes: sealed again, it says two different things of the same bytes.
std::string WithOverlappingRanges(std::string j) {
    const std::size_t count = 32 + Get64(j, 24);
    const std::size_t first = count + 8;
    if (j.size() < first + 16 || Get64(j, count) == 0) return {};
    const std::size_t n = Get64(j, first + 8);
    std::string again = j.substr(first, 16 + n);
    for (std::size_t i = 16; i < again.size(); ++i) again[i] = static_cast<char>(again[i] ^ 0x5A);
    j.insert(first + 16 + n, again);
    Set64(j, count, Get64(j, count) + 1);
    j.resize(j.size() - 8);
    const std::uint64_t sum = platform::mmio::JournalChecksum(j);
    j.resize(j.size() + 8);
    Set64(j, j.size() - 8, sum);
    return j;
}

// A station's shared folder: the producers' group owns it and every item, and the folder
// hands its group to what is made in it.
void MakeStation(const Paths& p) {
    Chown(p.folder, kOtherUser, kProducers);
    ASSERT_EQ(::chmod(p.folder.c_str(), 02775), 0);
    Chown(p.file, kOtherUser, kProducers);
    ASSERT_EQ(::chmod(p.file.c_str(), 0664), 0);
}

const Case kCases[] = {
    {"Genuine", [](const Paths&, const Save&) {}, Outcome::TakenBack, false},
    {"OnAFileThatMovedToAnotherInodeOrDevice",
     [](const Paths& p, const Save& s) {
         PutBytes(p.folder + "/copy", s.after);
         std::filesystem::rename(p.folder + "/copy", p.file);
     },
     Outcome::TakenBack, false},
    {"OwnedByTheFilesOwner",
     [](const Paths& p, const Save&) {
         Chown(p.file, kOtherUser);
         Chown(p.journal, kOtherUser);
     },
     Outcome::TakenBack, true},
    {"OursOnAnotherUsersFile", [](const Paths& p, const Save&) { Chown(p.file, kOtherUser); }, Outcome::TakenBack, true},
    {"OwnedByAnotherUser", [](const Paths& p, const Save&) { Chown(p.journal, kOtherUser); }, Outcome::LeftAlone, true},
    {"WritableByOthers", [](const Paths& p, const Save&) { ::chmod(p.journal.c_str(), 0666); }, Outcome::LeftAlone, false},
    {"HardLinked",
     [](const Paths& p, const Save&) { ASSERT_EQ(::link(p.journal.c_str(), (p.folder + "/link").c_str()), 0); },
     Outcome::LeftAlone, false},
    {"Symlinked",
     [](const Paths& p, const Save& s) {
         ::unlink(p.journal.c_str());
         PutBytes(p.folder + "/elsewhere", s.journal);
         ASSERT_EQ(::symlink((p.folder + "/elsewhere").c_str(), p.journal.c_str()), 0);
     },
     Outcome::LeftAlone, false},
    {"AFolder",
     [](const Paths& p, const Save&) {
         ::unlink(p.journal.c_str());
         std::filesystem::create_directory(p.journal);
     },
     Outcome::LeftAlone, false},
    {"FileReplacedInPlaceByOtherAudio",
     [](const Paths& p, const Save&) {
         // Another recording copied over it (cp, tar -x): 5 s of 24-bit stereo with its own item.
         testsupport::WriteFile(p.folder + "/other.wav",
                                fx::Build({{"fmt ", fx::Fmt(2, 48000, 24)}, {"data", fx::Audio(48000 * 6 * 5, 99)}}));
         cHardDiskItem other;
         Fill(other, "Other recording");
         ASSERT_TRUE(other.SaveToWAVFile(p.folder + "/other.wav", 3));
         PutBytes(p.file, ReadFile(p.folder + "/other.wav"));
     },
     Outcome::Dropped, false},
    {"RangesHoldNeitherOldNorNew",
     [](const Paths& p, const Save& s) {
         std::string bytes = s.after;
         const std::size_t at = bytes.find("New title");
         ASSERT_NE(at, std::string::npos);
         bytes[at] = 'X';
         PutBytes(p.file, bytes);
     },
     Outcome::Dropped, false},
    {"TornJournal",
     [](const Paths& p, const Save& s) { PutBytes(p.journal, s.journal.substr(0, s.journal.size() / 2)); },
     Outcome::Dropped, false},
    {"OverlappingRanges",
     [](const Paths& p, const Save& s) {
         const std::string j = WithOverlappingRanges(s.journal);
         ASSERT_FALSE(j.empty()) << "the save replaced no range";
         PutBytes(p.journal, j);
     },
     Outcome::Dropped, false},
    {"WrittenForAnotherFile",
     [](const Paths& p, const Save& s) {
         // Another item of the same bytes, saved alike: its journal fits this one byte for byte.
         const std::string other = p.folder + "/other.wav";
         testsupport::WriteFile(other, s.before);
         const Save o = RecordSave(other, platform::mmio::JournalPath(other));
         ASSERT_TRUE(o.after == s.after);
         PutBytes(p.journal, o.journal);
     },
     Outcome::Dropped, false},
    {"MovedAwayDuringItsSave",
     [](const Paths& p, const Save& s) {
         // Someone who may rename in the folder of another item of the same name moves that
         // item's journal here while it is saved alike, and leaves an empty file in its place.
         const std::string shared = p.folder + "/shared";
         std::filesystem::create_directory(shared);
         const std::string item = shared + "/item.wav", journal = platform::mmio::JournalPath(item);
         testsupport::WriteFile(item, s.before);
         bool moved = false;
         platform::mmio::ObserveChanges([&](const Change& c) {
             if (moved || c.kind != Change::Wrote || c.path != item) return;
             moved = ::rename(journal.c_str(), p.journal.c_str()) == 0;
             PutBytes(journal, "");
         });
         cHardDiskItem it;
         Fill(it, "New title");
         const bool saved = it.SaveToWAVFile(item, 3);
         platform::mmio::ObserveChanges({});
         ASSERT_TRUE(saved && moved);
         ASSERT_TRUE(ReadFile(item) == s.after);
         EXPECT_TRUE(std::filesystem::exists(journal)) << "the save removed what it did not make";
         EXPECT_EQ(std::filesystem::file_size(p.journal), 0u) << "the moved journal can still take the save back";
     },
     Outcome::Dropped, false},
    {"RestoredFromABackup",
     [](const Paths& p, const Save& s) {
         PutBytes(p.file, s.before);
         const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.file.c_str(), times, 0), 0);
     },
     Outcome::TakenBack, false, false, true},
    {"SharedAsTheFileIs",
     [](const Paths& p, const Save&) {
         // A disk that shows every file as writable by all (FAT with umask=0, a CIFS share).
         ASSERT_EQ(::chmod(p.file.c_str(), 0666), 0);
         ASSERT_EQ(::chmod(p.journal.c_str(), 0666), 0);
     },
     Outcome::TakenBack, false},
    {"AColleaguesAtAStation",
     [](const Paths& p, const Save& s) {
         // The colleague's save of the owner's item is cut short right behind its journal.
         PutBytes(p.file, s.before);
         ::unlink(p.journal.c_str());
         MakeStation(p);
         if (::testing::Test::HasFatalFailure()) return;
         RunAs(kColleagueIds, [&] {
             platform::mmio::ObserveChanges([&](const Change& c) {
                 if (c.kind == Change::Wrote && c.path == p.file) std::_Exit(0);
             });
             cHardDiskItem it;
             Fill(it, "New title");
             it.SaveToWAVFile(p.file, 3);
             return std::string();
         });
         struct stat js {};
         ASSERT_EQ(::lstat(p.journal.c_str(), &js), 0) << "the colleague's save left no journal";
         EXPECT_EQ(js.st_uid, kColleague);
         EXPECT_EQ(js.st_gid, kProducers);
     },
     Outcome::TakenBack, true, true},
    {"AnotherUsersAtAStationOnAFileTheirGroupMayNotWrite",
     [](const Paths& p, const Save&) {
         MakeStation(p);
         ASSERT_EQ(::chmod(p.file.c_str(), 0644), 0);
         Chown(p.journal, kColleague, kProducers);
         ASSERT_EQ(::chmod(p.journal.c_str(), 0644), 0);
     },
     Outcome::LeftAlone, true, true},
    {"LeasedByItsHolder",
     [](const Paths& p, const Save&) {
         int ready[2];
         ASSERT_EQ(::pipe(ready), 0);
         const pid_t pid = ::fork();
         if (pid == 0) {
             std::signal(SIGIO, SIG_IGN);
             const int fd = ::open(p.journal.c_str(), O_RDONLY | O_CLOEXEC);
             const char ok = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? '1' : '0';
             if (::write(ready[1], &ok, 1) != 1) std::_Exit(1);
             for (;;) ::pause();
         }
         g_holders.push_back(pid);
         ::close(ready[1]);
         char ok = 0;
         ASSERT_EQ(::read(ready[0], &ok, 1), 1);
         ::close(ready[0]);
         ASSERT_EQ(ok, '1') << "no lease";
     },
     Outcome::LeftAlone, false},
    {"AFifo",
     [](const Paths& p, const Save&) {
         ::unlink(p.journal.c_str());
         ASSERT_EQ(::mkfifo(p.journal.c_str(), 0600), 0);
     },
     Outcome::LeftAlone, false},
};

class WavJournal : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { EndHolders(); }
};

TEST_P(WavJournal, TakenBackOnlyWhenOursAndFittingAndNeverInTheWay) {
    const Case& c = GetParam();
    if (c.asRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and run as them";
    if (c.asOwner && RunAs(kOwner, [] { return std::string("ran"); }) != "ran")
        GTEST_SKIP() << "this machine lets no process take other user and group ids";
    // Other users reach the folder only where every folder on the way lets them through.
    std::optional<testsupport::ScopedEnv> reachable;
    if (c.asOwner) reachable.emplace("BVR_TEST_TMP", "/tmp");
    TempDir dir("journal");
    reachable.reset();
    const Paths p{dir / "item.wav", platform::mmio::JournalPath(dir / "item.wav"), dir.path().string()};
    testsupport::WriteFile(p.file, fx::Build({{"fmt ", fx::Fmt(2, 44100, 16)}, {"data", fx::Audio(44100 * 4 / 10)}}));
    // The save appends its chunks: taken back, the file is shorter again.
    const Save s = RecordSave(p.file, p.journal);
    ASSERT_FALSE(s.journal.empty());
    ASSERT_GT(s.after.size(), s.before.size());
    ASSERT_FALSE(std::filesystem::exists(p.journal));
    // What a save killed before it removed its journal leaves.
    PutBytes(p.journal, s.journal);
    c.make(p, s);
    if (HasFatalFailure()) return;
    const std::string standing = ReadFile(p.file);
    struct stat before {}, fileBefore {};
    ASSERT_EQ(::lstat(p.journal.c_str(), &before), 0);
    ASSERT_EQ(::stat(p.file.c_str(), &fileBefore), 0);

    const std::optional<Ids> who = c.asOwner ? std::optional<Ids>(kOwner) : std::nullopt;
    // Nothing at the journal's name holds an open or a save.
    const auto started = std::chrono::steady_clock::now();
    const std::string opened = RunAs(who, [&] {
        cHardDiskItem it;
        const bool loaded = it.LoadFromWAVFile(p.file, 3);
        return std::string(loaded ? "1" : "0") + std::to_string(it.AudioFileLength) + "|" + it.ItemTitle;
    });
    const std::string now = ReadFile(p.file);
    // Loaded, with the length of the file as it now stands, and the title it holds.
    ASSERT_EQ(opened.substr(0, opened.find('|')), "1" + std::to_string(now.size()));
    if (c.outcome == Outcome::TakenBack) {
        EXPECT_TRUE(now == s.before) << "not the file as it was before the save";
        EXPECT_EQ(opened.substr(opened.find('|') + 1), "");
    } else {
        EXPECT_TRUE(now == standing) << "the file changed";
    }
    if (c.keepsTime) {
        struct stat fileAfter {};
        ASSERT_EQ(::stat(p.file.c_str(), &fileAfter), 0);
        EXPECT_EQ(fileAfter.st_mtim.tv_sec, fileBefore.st_mtim.tv_sec) << "a file that held the old bytes was written";
    }
    struct stat after {};
    const bool stands = ::lstat(p.journal.c_str(), &after) == 0;
    if (c.outcome == Outcome::LeftAlone) {
        EXPECT_TRUE(stands && after.st_ino == before.st_ino && after.st_mode == before.st_mode) << "not left alone";
    } else {
        EXPECT_FALSE(stands) << "the journal stays";
    }

    // The next save is not blocked, and what it saved stays.
    const std::string later = RunAs(who, [&] {
        cHardDiskItem it;
        Fill(it, "Later title");
        return std::string(it.SaveToWAVFile(p.file, 3) ? "saved" : "not saved") + LastChunkWriteError();
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(later, "saved");
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(p.file, 3));
    EXPECT_EQ(back.ItemTitle, "Later title");
    if (c.outcome == Outcome::LeftAlone) {
        EXPECT_EQ(::lstat(p.journal.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    if (std::filesystem::exists(p.folder + "/elsewhere")) {
        EXPECT_TRUE(ReadFile(p.folder + "/elsewhere") == s.journal);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WavJournal, ::testing::ValuesIn(kCases), [](const auto& i) { return std::string(i.param.name); });

// A journal that cannot be removed stops the save, which says whether it was taken back.
TEST(WavJournalRefusal, SaysWhetherTheJournalWasTakenBackWhenItCannotBeRemoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder whose entries nobody may remove";
    for (const bool fits : {true, false}) {
        TempDir dir("journal");
        const std::string file = dir / "item.wav", journal = platform::mmio::JournalPath(file);
        testsupport::WriteFile(file, fx::Build({{"fmt ", fx::Fmt(2, 44100, 16)}, {"data", fx::Audio(4410)}}));
        const Save s = RecordSave(file, journal);
        PutBytes(journal, s.journal);
        if (!fits) {
            std::string bytes = s.after;
            bytes[bytes.find("New title")] = 'X';
            PutBytes(file, bytes);
        }
        const std::string standing = ReadFile(file);
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        int flags = 0;
        if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ::ioctl(folder, FS_IOC_SETFLAGS, &flags)) != 0) {
            ::close(folder);
            GTEST_SKIP() << "the file system keeps no immutable flag";
        }
        cHardDiskItem it;
        Fill(it, "Later title");
        it.SaveToWAVFile(file, 3);
        const std::string error = LastChunkWriteError();
        flags &= ~FS_IMMUTABLE_FL;
        EXPECT_EQ(::ioctl(folder, FS_IOC_SETFLAGS, &flags), 0);
        ::close(folder);
        EXPECT_TRUE(ReadFile(file) == (fits ? s.before : standing)) << fits;
        EXPECT_NE(error.find(fits ? "has been taken back, but its journal" : "no longer fits the file and could not be removed"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(std::strerror(EPERM)), std::string::npos) << error;
        EXPECT_TRUE(std::filesystem::exists(journal));
    }
}

} // namespace
