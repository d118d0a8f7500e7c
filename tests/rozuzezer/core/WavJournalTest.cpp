// A details save cut short keeps the record of its change inside the item, behind everything
// the item holds: whoever may write the item and opens or saves it next takes the save back
// from it, whoever may only read it reads the item as that would leave it, and nothing is
// ever made beside the item.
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
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace rozuzezer;
using platform::mmio::Change;
using testsupport::ReadFile;
using testsupport::TempDir;
namespace fx = wavfixture;

namespace {

// A station: the item's owner and a colleague, each with a group of their own, both of the
// producers' group; and a listener who may only read.
constexpr uid_t kOwnerUid = 12345, kColleagueUid = 12346, kListenerUid = 12347;
constexpr gid_t kProducers = 12400, kOwnersGroup = 12401, kColleaguesGroup = 12402,
                kListenersGroup = 12403;

struct Ids {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
const Ids kOwner{kOwnerUid, kOwnersGroup, {kOwnersGroup, kProducers}};
const Ids kColleague{kColleagueUid, kColleaguesGroup, {kColleaguesGroup, kProducers}};
const Ids kListener{kListenerUid, kListenersGroup, {kListenersGroup}};

bool Root() {
    return ::geteuid() == 0;
}

// Runs `fn` as another user in a child process and hands back what it returned; without ids,
// here.
std::string RunAs(const std::optional<Ids>& ids, const std::function<std::string()>& fn) {
    if (!ids) return fn();
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        if (::setgroups(ids->groups.size(), ids->groups.data()) != 0 ||
            ::setresgid(ids->gid, ids->gid, ids->gid) != 0 ||
            ::setresuid(ids->uid, ids->uid, ids->uid) != 0)
            std::_Exit(2);
        const std::string out = fn();
        const bool written =
            ::write(pipe[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        std::_Exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// Writes the bytes into the file that stands there: its inode, owner and mode stay, as after
// a power cut.
void PutBytes(const std::string& path, const std::string& bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void Fill(cHardDiskItem& it, const std::string& title, std::size_t notes = 300) {
    it.ItemTitle = title;
    it.Notes = std::string(notes, 'n');
    it.Originator = "Originator";
    it.OriginationDate = 45000;
    it.AudioEnd = 1;
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

// The four kinds of details save.
struct Kind {
    const char* name;
    bool withChunks;   // cart and bext there already, with room for 900 bytes of notes
    std::size_t notes; // the new notes: more than the room moves the cart to the end
    std::string rest;  // behind the RIFF chunk
};
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

const std::string kId3v1 = "TAG" + std::string(125, 'i');
const Kind kKinds[] = {
    {"FirstSave", false, 300, ""},
    {"InPlace", true, 300, ""},
    {"Appended", true, 3000, ""},
    {"AppendedBehindAnId3v1Tag", true, 3000, kId3v1},
};

// An item of the kind in `path`: its bytes before the save.
std::string MakeItem(const std::string& path, const Kind& k) {
    testsupport::WriteFile(path, fx::WithRest({{"fmt ", fx::Fmt(2, 44100, 16)},
                                               {"LIST", "INFOIART"},
                                               {"data", fx::Audio(44100 * 4 / 10)}},
                                              k.rest, false));
    if (k.withChunks) {
        cHardDiskItem it;
        Fill(it, "Old title", 900);
        EXPECT_TRUE(it.SaveToWAVFile(path, 3)) << LastChunkWriteError();
    }
    return ReadFile(path);
}

// The save of the kind, as `ids` (here without), killed at its write `n`, or in the middle of
// it with `half`; true when it died so.
bool SaveKilledAt(const std::string& path, const Kind& k, const std::optional<Ids>& ids, int n,
                  bool half) {
    return RunAs(ids, [&] {
               const pid_t pid = ::fork();
               if (pid == 0) {
                   const std::string v =
                       std::to_string(platform::mmio::WritesSoFar() + n) + (half ? ":half" : "");
                   ::setenv("BVR_MMIO_KILL_AT_WRITE", v.c_str(), 1);
                   cHardDiskItem it;
                   Fill(it, "New title", k.notes);
                   it.SaveToWAVFile(path, 3);
                   std::_Exit(0);
               }
               int status = 0;
               ::waitpid(pid, &status, 0);
               return std::string(
                   WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "not killed");
           }) == "killed";
}

// The item as read by whoever opens it: the title, the length, and its bytes as our reader
// sees them.
struct Opened {
    std::string title, bytes;
    double length = 0;
};

Opened Open(const std::string& path, const std::optional<Ids>& ids) {
    const std::string out = RunAs(ids, [&] {
        cHardDiskItem it;
        if (!it.LoadFromWAVFile(path, 3)) return std::string("not loaded");
        auto f = platform::mmio::File::Open(path, platform::mmio::OpenMode::Read);
        std::string bytes(f ? f->Size() : 0, '\0');
        if (!f || f->ReadAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size())) !=
                      static_cast<std::int64_t>(bytes.size()))
            return std::string("not read");
        return std::to_string(it.AudioFileLength) + "|" + it.ItemTitle + "|" + bytes;
    });
    Opened o;
    const std::size_t a = out.find('|'), b = out.find('|', a == std::string::npos ? 0 : a + 1);
    if (a == std::string::npos || b == std::string::npos) {
        o.title = out;
        return o;
    }
    o.length = std::stod(out.substr(0, a));
    o.title = out.substr(a + 1, b - a - 1);
    o.bytes = out.substr(b + 1);
    return o;
}

struct Opener {
    const char* name;
    std::optional<Ids> ids;
    bool writes;
};

class WavRecordKilled : public ::testing::TestWithParam<Kind> {};

// Killed at every write, opened by the owner, a colleague of the group and a listener who may
// only read: the old item or the new, never a mix; nothing behind the RIFF chunk once a
// writer has opened it; and while a save runs, nothing in the folder but the item.
TEST_P(WavRecordKilled, EveryOpenerFindsTheOldItemOrTheNew) {
    const Kind& k = GetParam();
    std::vector<Opener> openers{{"the owner", std::nullopt, true}};
    if (Root()) {
        openers = {{"the owner", kOwner, true},
                   {"a colleague", kColleague, true},
                   {"a listener", kListener, false}};
    }
    std::optional<testsupport::ScopedEnv> reachable;
    if (Root()) reachable.emplace("BVR_TEST_TMP", "/tmp"); // other users reach the folder
    TempDir dir("record");
    reachable.reset();
    const std::string path = dir / "item.wav";
    const std::string before = MakeItem(path, k);
    if (HasFatalFailure()) return;
    if (Root()) {
        ASSERT_EQ(::chown(dir.path().c_str(), kOwnerUid, kProducers), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 02775), 0);
        ASSERT_EQ(::chown(path.c_str(), kOwnerUid, kProducers), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    }
    cHardDiskItem old;
    ASSERT_TRUE(old.LoadFromWAVFile(path, 3));

    // The whole save, its writes counted, the folder listed at each change.
    int writes = 0;
    std::set<std::string> seen;
    platform::mmio::ObserveChanges([&](const Change& c) {
        if (c.kind != Change::Flushed) ++writes;
        for (const std::string& n : Listing(dir.path().string()))
            seen.insert(n);
    });
    cHardDiskItem it;
    Fill(it, "New title", k.notes);
    const bool saved = it.SaveToWAVFile(path, 3);
    platform::mmio::ObserveChanges({});
    ASSERT_TRUE(saved && LastChunkWriteError().empty()) << LastChunkWriteError();
    EXPECT_EQ(seen, std::set<std::string>{"item.wav"});
    const std::string after = ReadFile(path);
    ASSERT_NE(after, before);
    ASSERT_GT(writes, 3);

    int olds = 0, news = 0;
    // Killed at each write, and once more not killed at all.
    for (int n = 1; n <= writes + 1; ++n) {
        for (const bool half : {false, true}) {
            SCOPED_TRACE("killed at write " + std::to_string(n) + (half ? " half-way" : ""));
            PutBytes(path, before);
            ASSERT_EQ(SaveKilledAt(path, k, std::nullopt, n, half), n <= writes);
            const std::string killed = ReadFile(path);
            EXPECT_EQ(Listing(dir.path().string()), std::set<std::string>{"item.wav"});
            for (const Opener& o : openers) {
                SCOPED_TRACE(o.name);
                PutBytes(path, killed);
                const Opened got = Open(path, o.ids);
                const std::string now = ReadFile(path);
                ASSERT_TRUE(got.title == "New title" || got.title == old.ItemTitle) << got.title;
                const bool isNew = got.title == "New title";
                (isNew ? news : olds)++;
                EXPECT_TRUE(got.bytes == (isNew ? after : before))
                    << "read as neither the old file nor the new";
                EXPECT_EQ(got.length, static_cast<double>((isNew ? after : before).size()));
                if (o.writes) {
                    EXPECT_TRUE(now == (isNew ? after : before))
                        << "left as neither the old file nor the new";
                } else {
                    EXPECT_TRUE(now == killed) << "a reader wrote";
                }
            }
        }
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WavRecordKilled, ::testing::ValuesIn(kKinds),
                         [](const auto& i) { return std::string(i.param.name); });

// What stands in the record's closing words, the last bytes of the file.
constexpr std::size_t kFooter = 80;
std::uint64_t Get64(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}
void Set64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
struct Closing {
    std::size_t at, start, length, oldLength;
};
Closing ClosingOf(const std::string& file) {
    const std::size_t at = file.size() - kFooter;
    return {at, static_cast<std::size_t>(Get64(file, at + 16)),
            static_cast<std::size_t>(Get64(file, at + 24)),
            static_cast<std::size_t>(Get64(file, at + 32))};
}
// Seals the closing words again, and with `record` the record's checksum first.
void Reseal(std::string& file, bool record) {
    const Closing c = ClosingOf(file);
    if (record)
        Set64(file, c.at + 56,
              platform::mmio::JournalChecksum(std::string_view(file).substr(c.start, c.length)));
    Set64(file, c.at + 72,
          platform::mmio::JournalChecksum(std::string_view(file).substr(c.at, 72)));
}

// A record behind the item, whole or not, that cannot be believed: a torn one or one whose
// change was overtaken is cut away by a writer and read around by a reader; one that no save
// of ours could have written (closing words failing their checksum, a record too long, one
// that breaks its own layout) is not obeyed at all and the file stays as it is. Bytes behind
// the RIFF chunk that are no record of ours stay.
struct Bad {
    const char* name;
    int killAt;                                    // the write the save is killed at
    std::function<std::string(std::string&)> make; // spoils the file; what a writer leaves
};
void PrintTo(const Bad& b, std::ostream* os) {
    *os << b.name;
}

// Killed at write 3, the save has written its record whole and changed nothing yet; at
// write 5, it has changed the file too.
const Bad kBad[] = {
    {"TornBeforeTheChange", 3,
     [](std::string& f) {
         const Closing c = ClosingOf(f);
         std::fill(f.begin() + static_cast<std::ptrdiff_t>(c.start + c.length / 2),
                   f.begin() + static_cast<std::ptrdiff_t>(c.start + c.length), '\0');
         return f.substr(0, c.oldLength);
     }},
    {"FailsItsChecksum", 5,
     [](std::string& f) {
         const Closing c = ClosingOf(f);
         f[c.start + c.length - 1] ^= 1;
         return f.substr(0, c.start);
     }},
    {"ClosingWordsFailTheirChecksum", 5,
     [](std::string& f) {
         const Closing c = ClosingOf(f);
         f[c.at + 40] ^= 1;
         return f;
     }},
    {"TooLongForTheFile", 5,
     [](std::string& f) {
         const Closing c = ClosingOf(f);
         Set64(f, c.at + 24, f.size() * 4);
         Reseal(f, false);
         return f;
     }},
    {"OverlapsItself", 5,
     [](std::string& f) {
         // The first range given twice, the second time with other old bytes.
         const Closing c = ClosingOf(f);
         std::string rec = f.substr(c.start, c.length);
         const std::size_t n = Get64(rec, 8 + 8 + 8);
         std::string again = rec.substr(16, 16 + n);
         for (std::size_t i = 16; i < again.size(); ++i)
             again[i] = static_cast<char>(again[i] ^ 0x5A);
         rec.insert(16 + 16 + n, again);
         Set64(rec, 8, Get64(rec, 8) + 1);
         std::string out = f.substr(0, c.start) + rec;
         out.resize((out.size() + 511) / 512 * 512, '\0');
         out += f.substr(c.at);
         Set64(out, out.size() - kFooter + 24, rec.size());
         Reseal(out, true);
         f = out;
         return f;
     }},
    {"ARangeOutsideTheFile", 5,
     [](std::string& f) {
         const Closing c = ClosingOf(f);
         Set64(f, c.start + 16, c.oldLength + 4096);
         Reseal(f, true);
         return f;
     }},
    {"ChangedSinceByAnotherProgram", 5,
     [](std::string& f) {
         // A byte the save never wrote and the file never had, where the save changed it.
         const Closing c = ClosingOf(f);
         const std::size_t at = f.find("New title");
         if (at == std::string::npos || at >= c.start)
             return std::string("the change was not made");
         f[at] = 'X';
         return f.substr(0, c.start);
     }},
    {"NotOursBehindTheRiffChunk", 0,
     [](std::string& f) {
         // As long as a record would make the file, and ending like one but for the magic.
         std::string tail(512 - f.size() % 512 + kFooter, 'x');
         tail.replace(tail.size() - kFooter, 16,
                      "\xFE"
                      "bvr-save-record");
         f += tail;
         return f;
     }},
};

class WavRecordBad : public ::testing::TestWithParam<Bad> {};

TEST_P(WavRecordBad, IsObeyedNoFurtherThanItCanBeBelieved) {
    const Bad& b = GetParam();
    TempDir dir("record");
    const std::string path = dir / "item.wav";
    MakeItem(path, kKinds[3]);
    if (HasFatalFailure()) return;
    if (b.killAt > 0) {
        ASSERT_TRUE(SaveKilledAt(path, kKinds[3], std::nullopt, b.killAt, false));
    }
    std::string spoilt = ReadFile(path);
    const std::string left = b.make(spoilt);
    PutBytes(path, spoilt);
    // A reader reads what a writer leaves, and writes nothing.
    {
        auto f = platform::mmio::File::Open(path, platform::mmio::OpenMode::Read);
        ASSERT_TRUE(f);
        std::string view(f->Size(), '\0');
        ASSERT_EQ(f->ReadAt(0, view.data(), static_cast<std::int64_t>(view.size())),
                  static_cast<std::int64_t>(view.size()));
        EXPECT_TRUE(view == left) << view.size() << " read, " << left.size() << " expected";
        EXPECT_TRUE(ReadFile(path) == spoilt);
    }
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    EXPECT_TRUE(ReadFile(path) == left)
        << ReadFile(path).size() << " left, " << left.size() << " expected";
    Fill(it, "Later title");
    ASSERT_TRUE(it.SaveToWAVFile(path, 3)) << LastChunkWriteError();
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
    EXPECT_EQ(back.ItemTitle, "Later title");
}

INSTANTIATE_TEST_SUITE_P(Cases, WavRecordBad, ::testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

// A record made by hand, with checksums as the library makes them, placed behind `file`:
// it puts back `entries` (offset, old bytes), claims `writes` (offset, length) that made
// the file as it stands, and gives `oldLength` as the file's length before them.
std::string WithRecord(const std::string& file, std::uint64_t oldLength,
                       const std::vector<std::pair<std::uint64_t, std::string>>& entries,
                       const std::vector<std::pair<std::uint64_t, std::uint64_t>>& writes) {
    std::string rec("\0bvr\xFF\xFF\xFF\xFF", 8);
    auto put = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            rec.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(entries.size());
    for (const auto& [at, bytes] : entries) {
        put(at);
        put(bytes.size());
        rec += bytes;
    }
    put(writes.size());
    std::vector<std::uint64_t> bounds{oldLength};
    for (const auto& [at, n] : writes) {
        put(at);
        put(n);
        bounds.push_back(at);
        bounds.push_back(at + n);
    }
    // A checksum of each piece: pieces end at every sector and at every bound.
    for (const auto& [at, n] : writes) {
        for (std::uint64_t p = at; p < at + n;) {
            std::uint64_t q = std::min(at + n, (p / 512 + 1) * 512);
            for (const std::uint64_t b : bounds)
                if (b > p) q = std::min(q, b);
            put(platform::mmio::JournalChecksum(std::string_view(file).substr(p, q - p)));
            p = q;
        }
    }
    std::string out = file + rec;
    out.resize((out.size() + 511) / 512 * 512, '\0');
    const std::size_t at = out.size();
    out += std::string("\xFF"
                       "bvr-save-record",
                       16);
    out.resize(at + kFooter, '\0');
    Set64(out, at + 16, file.size());
    Set64(out, at + 24, rec.size());
    Set64(out, at + 32, oldLength);
    Set64(out, at + 56, platform::mmio::JournalChecksum(rec));
    Set64(out, at + 64, 1);
    Set64(out, at + 72, platform::mmio::JournalChecksum(std::string_view(out).substr(at, 72)));
    return out;
}

std::size_t DataAt(const std::string& file) {
    for (const auto& c : fx::Chunks(file))
        if (c.id == "data") return c.offset + 8;
    return 0;
}

// Records that try to reach what no details save writes: the format chunk and the audio.
struct Crafted {
    const char* name;
    std::function<std::string(const std::string& item)> make; // the item with its record
    bool silent = false;                                          // audio of zeros, data last
    bool rf64 = false;
};
void PrintTo(const Crafted& c, std::ostream* os) {
    *os << c.name;
}

// Claims that the whole file behind `from` was written by the change.
std::string CutAt(const std::string& item, std::uint64_t from) {
    return WithRecord(item, from, {}, {{from, item.size() - from}});
}

const Crafted kCrafted[] = {
    {"CutsTheAudioShort",
     [](const std::string& item) { return CutAt(item, DataAt(item) + 1000); }},
    {"CutsTheFileTo1060Bytes", [](const std::string& item) { return CutAt(item, 1060); }},
    {"CutsAwayTheFormat", [](const std::string& item) { return CutAt(item, 20); }},
    {"PutsZerosOverTheAudio",
     [](const std::string& item) {
         const std::size_t at = DataAt(item) + 100;
         return WithRecord(item, item.size(), {{at, std::string(1000, '\0')}}, {{at, 1000}});
     }},
    {"PutsAnotherFormatOverTheFormat",
     [](const std::string& item) {
         return WithRecord(item, item.size(), {{20, fx::Fmt(1, 8000, 8)}}, {{20, 16}});
     }},
    {"MovesTheAudioByAChunkSizeInFrontOfIt",
     [](const std::string& item) {
         // The LIST chunk in front of the data said to be 2 bytes longer before.
         const std::size_t list = item.find("LIST");
         std::string size = item.substr(list + 4, 4);
         size[0] = static_cast<char>(size[0] + 2);
         return WithRecord(item, item.size(), {{list + 4, size}}, {{list + 4, 4}});
     }},
    {"FailsItsClosingChecksumAndCutsTheAudio",
     [](const std::string& item) {
         std::string f = CutAt(item, DataAt(item) + 1000);
         f[f.size() - 1] ^= 1;
         return f;
     }},
    {"IsTornAndCutsSilentAudio",
     [](const std::string& item) {
         std::string f = CutAt(item, DataAt(item) + 1000);
         f[item.size() + 8] ^= 1; // its body no longer fits its checksum
         return f;
     },
     true},
    {"IsTornAndCutsSilentAudioOfAnRf64Item",
     [](const std::string& item) {
         std::string f = CutAt(item, DataAt(item) + 1000);
         f[item.size() + 8] ^= 1;
         return f;
     },
     true, true},
};

// An RF64 item: its sizes in the ds64 chunk, the audio last.
std::string Rf64Item(const std::string& audio) {
    std::string ds64;
    auto put64 = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            ds64.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint64_t riff = 4 + 8 + 28 + 8 + 16 + 8 + audio.size();
    put64(riff);
    put64(audio.size());
    put64(audio.size() / 4);
    ds64.append(4, '\0');
    std::string f = fx::Build({{"ds64", ds64}, {"fmt ", fx::Fmt(2, 44100, 16)}, {"data", audio, true, 0xFFFFFFFF}});
    f.replace(0, 8, std::string("RF64\xFF\xFF\xFF\xFF", 8));
    return f;
}

class WavRecordCrafted : public ::testing::TestWithParam<Crafted> {};

// Whatever its checksums say, such a record is not obeyed: a reader sees the item as it
// stands, a writer leaves it byte for byte.
TEST_P(WavRecordCrafted, LeavesTheFormatAndTheAudioAsTheyAre) {
    const Crafted& c = GetParam();
    TempDir dir("crafted");
    const std::string path = dir / "item.wav";
    const std::string audio = c.silent ? std::string(17640, '\0') : fx::Audio(17640);
    std::string item;
    if (c.rf64) {
        item = Rf64Item(audio);
    } else if (c.silent) {
        item = fx::Build({{"fmt ", fx::Fmt(2, 44100, 16)}, {"LIST", "INFOIART"}, {"data", audio}});
    } else {
        item = MakeItem(path, kKinds[1]);
    }
    if (HasFatalFailure()) return;
    const std::string crafted = c.make(item);
    ASSERT_TRUE(platform::mmio::MayEndInRecord(crafted.size()));
    PutBytes(path, crafted);
    {
        auto f = platform::mmio::File::Open(path, platform::mmio::OpenMode::Read);
        ASSERT_TRUE(f);
        std::string view(f->Size(), '\0');
        ASSERT_EQ(f->ReadAt(0, view.data(), static_cast<std::int64_t>(view.size())),
                  static_cast<std::int64_t>(view.size()));
        EXPECT_TRUE(view == crafted) << "read as " << view.size() << " bytes";
    }
    platform::mmio::RollBackInterrupted(path);
    EXPECT_TRUE(ReadFile(path) == crafted) << "left as " << ReadFile(path).size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Cases, WavRecordCrafted, ::testing::ValuesIn(kCrafted),
                         [](const auto& i) { return std::string(i.param.name); });

// A record made by hand as a save makes it is obeyed: the check above refuses only what no
// save writes. One that names a write twice, or writes that overlap, is no save's: the file
// stays as it stands.
TEST(WavRecord, AHandMadeRecordOfAChangeOfTheOtherChunksIsTakenBackByteForByte) {
    TempDir dir("crafted");
    const std::string path = dir / "item.wav";
    const std::string item = MakeItem(path, kKinds[1]);
    if (HasFatalFailure()) return;
    std::string changed = item;
    const std::size_t title = changed.find("Old title");
    ASSERT_NE(title, std::string::npos);
    changed.replace(title, 3, "New");
    const std::string junk = "JUNK" + std::string("\x08\0\0\0", 4) + std::string(8, 'j');
    changed += junk;
    const struct {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> writes;
        bool obeyed;
    } cases[] = {
        {"as a save makes it", {{title, 3}, {item.size(), junk.size()}}, true},
        {"a write named twice", {{title, 3}, {title, 3}, {item.size(), junk.size()}}, false},
        {"writes that overlap", {{title, 3}, {title + 1, 1}, {item.size(), junk.size()}}, false},
        {"writes in the order they were made", {{item.size(), junk.size()}, {title, 3}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string crafted = WithRecord(changed, item.size(), {{title, "Old"}}, c.writes);
        PutBytes(path, crafted);
        platform::mmio::RollBackInterrupted(path);
        EXPECT_TRUE(ReadFile(path) == (c.obeyed ? item : crafted));
    }
}

// A process holding the item's lock as a save does, until it is let go.
class Holder {
public:
    explicit Holder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::_Exit(2);
            if (::write(ready[1], "h", 1) != 1) std::_Exit(3);
            // Told by a byte: other children hold the pipe's end too.
            char c;
            std::_Exit(::read(release_[0], &c, 1) == 1 ? 0 : 4);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char c = 0;
        held_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~Holder() { LetGo(); }
    bool Held() const { return held_; }
    void LetGo() {
        if (pid_ <= 0) return;
        if (::write(release_[1], "g", 1) != 1) ::kill(pid_, SIGKILL);
        ::close(release_[1]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// Whether `pid` has the file at `path` open: a save that waits for the item, to read what it
// holds or to write it.
bool HasOpen(pid_t pid, const std::string& path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code lec;
        if (std::filesystem::read_symlink(e.path(), lec).string() == path) return true;
    }
    return false;
}

// What happens to the item while a save waits for the lock.
struct Meanwhile {
    const char* name;
    std::function<void(const std::string& path, const std::string& item)> make; // puts `item` there
};
void PrintTo(const Meanwhile& m, std::ostream* os) {
    *os << m.name;
}

const Meanwhile kMeanwhile[] = {
    {"AnotherSaveMovesTheCartToTheEnd",
     [](const std::string& path, const std::string& item) { PutBytes(path, item); }},
    {"AnotherProgramAppendsAChunk",
     [](const std::string& path, const std::string& item) { PutBytes(path, item); }},
    {"AnAudioSaveRenamesANewFileIntoPlace",
     [](const std::string& path, const std::string& item) {
         const std::string next = path + ".new";
         PutBytes(next, item);
         ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
     }},
};

class WavRecordWaits : public ::testing::TestWithParam<Meanwhile> {};

// A save that waits while the item changes works from the item as it is once it holds it:
// killed at any write, whole or half-way, the next open finds exactly the item as it was
// left for it, or that item with the save applied.
TEST_P(WavRecordWaits, WorksFromTheItemAsItIsOnceItHoldsIt) {
    const Meanwhile& m = GetParam();
    TempDir dir("waits");
    const std::string path = dir / "item.wav";
    const Kind& k = kKinds[1];
    const std::string before = MakeItem(path, k);
    if (HasFatalFailure()) return;
    // What is there once the save holds the item.
    std::string there;
    if (m.name == std::string("AnotherProgramAppendsAChunk")) {
        there = before + "LIST" + std::string("\x0C\0\0\0", 4) + "INFOICMT\0\0\0\0";
        std::string size;
        fx::Le32(size, static_cast<std::uint32_t>(there.size() - 8));
        there.replace(4, 4, size);
    } else {
        cHardDiskItem first;
        ASSERT_TRUE(first.LoadFromWAVFile(path, 3));
        Fill(first, "First title", 3000);
        ASSERT_TRUE(first.SaveToWAVFile(path, 3)) << LastChunkWriteError();
        there = ReadFile(path);
        ASSERT_GT(there.size(), before.size());
    }
    // The save applied to it, its writes counted.
    PutBytes(path, there);
    int writes = 0;
    platform::mmio::ObserveChanges([&](const Change& c) {
        if (c.kind != Change::Flushed) ++writes;
    });
    {
        cHardDiskItem it;
        Fill(it, "New title", k.notes);
        ASSERT_TRUE(it.SaveToWAVFile(path, 3)) << LastChunkWriteError();
    }
    platform::mmio::ObserveChanges({});
    const std::string saved = ReadFile(path);
    if (m.name == std::string("AnotherProgramAppendsAChunk")) {
        EXPECT_NE(saved.find("INFOICMT"), std::string::npos) << "the appended chunk was lost";
    }

    for (int n = 1; n <= writes + 1; ++n) {
        for (const bool half : {false, true}) {
            SCOPED_TRACE("killed at write " + std::to_string(n) + (half ? " half-way" : ""));
            PutBytes(path, before);
            Holder holder(path);
            ASSERT_TRUE(holder.Held());
            const pid_t pid = ::fork();
            if (pid == 0) {
                const std::string v =
                    std::to_string(platform::mmio::WritesSoFar() + n) + (half ? ":half" : "");
                ::setenv("BVR_MMIO_KILL_AT_WRITE", v.c_str(), 1);
                cHardDiskItem it;
                Fill(it, "New title", k.notes);
                std::_Exit(it.SaveToWAVFile(path, 3) ? 0 : 1);
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            while (!HasOpen(pid, path) && std::chrono::steady_clock::now() < until)
                ::usleep(200);
            ASSERT_TRUE(HasOpen(pid, path)) << "the save never came to wait";
            m.make(path, there);
            holder.LetGo();
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (n > writes) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was refused";
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            }
            const Opened got = Open(path, std::nullopt);
            const bool isNew = got.title == "New title";
            EXPECT_TRUE(got.bytes == (isNew ? saved : there)) << got.title;
            EXPECT_TRUE(ReadFile(path) == (isNew ? saved : there)) << "left as neither";
            if (n > writes) {
                EXPECT_TRUE(isNew);
            }
        }
    }
}

// A load that comes while a save holds the item waits for it, and reads the cart and the bext
// of the item that save leaves: never those of two saves.
TEST(WavRecord, ALoadReadsTheCartAndTheBextOfOneSave) {
    TempDir dir("oneview");
    const std::string path = dir / "item.wav";
    const std::string before = MakeItem(path, kKinds[1]);
    if (HasFatalFailure()) return;
    cHardDiskItem other;
    ASSERT_TRUE(other.LoadFromWAVFile(path, 3));
    Fill(other, "Other title");
    other.Originator = "Other originator";
    ASSERT_TRUE(other.SaveToWAVFile(path, 3)) << LastChunkWriteError();
    const std::string saved = ReadFile(path);
    PutBytes(path, before);

    Holder holder(path);
    ASSERT_TRUE(holder.Held());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        cHardDiskItem it;
        const std::string got = it.LoadFromWAVFile(path, 3) ? it.ItemTitle + "|" + it.Originator : "not loaded";
        std::_Exit(::write(out[1], got.data(), got.size()) == static_cast<ssize_t>(got.size()) ? 0 : 1);
    }
    ::close(out[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (!HasOpen(pid, path) && std::chrono::steady_clock::now() < until)
        ::usleep(200);
    PutBytes(path, saved);
    holder.LetGo();
    std::string got(256, '\0');
    const ssize_t n = ::read(out[0], got.data(), got.size());
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(got, "Other title|Other originator");
}

INSTANTIATE_TEST_SUITE_P(Cases, WavRecordWaits, ::testing::ValuesIn(kMeanwhile),
                         [](const auto& i) { return std::string(i.param.name); });

// Several programs saving one item over and over: each save waits its turn and none is
// refused; the item is then one save's, whole, with its audio as it was.
TEST(WavRecord, ThousandsOfConcurrentSavesOfOneItemAreNeverRefused) {
    TempDir dir("concurrent");
    const std::string path = dir / "item.wav";
    const std::string before = MakeItem(path, kKinds[1]);
    if (HasFatalFailure()) return;
    constexpr int kProcesses = 4, kSaves = 500;
    std::vector<std::pair<pid_t, int>> children;
    for (int p = 0; p < kProcesses; ++p) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            std::string refused;
            for (int s = 0; s < kSaves; ++s) {
                cHardDiskItem it;
                // Now and then long notes, which move the cart to the end and grow the file.
                Fill(it, "Save " + std::to_string(p) + "." + std::to_string(s), s % 5 == 0 ? 3000 : 300);
                if (!it.SaveToWAVFile(path, 3)) refused += LastChunkWriteError() + "\n";
            }
            const bool written = ::write(out[1], refused.data(), refused.size()) ==
                                 static_cast<ssize_t>(refused.size());
            std::_Exit(written ? 0 : 3);
        }
        ::close(out[1]);
        children.emplace_back(pid, out[0]);
    }
    std::string refused;
    for (const auto& [pid, fd] : children) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            refused.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(refused, "");
    const std::string now = ReadFile(path);
    EXPECT_EQ(fx::Get32(now, 4) + 8u, now.size()) << "something lies behind the RIFF chunk";
    EXPECT_TRUE(fx::Payload(now, "data") == fx::Payload(before, "data"));
    EXPECT_TRUE(fx::Payload(now, "fmt ") == fx::Payload(before, "fmt "));
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    EXPECT_EQ(it.ItemTitle.rfind("Save ", 0), 0u) << it.ItemTitle;
    EXPECT_TRUE(ReadFile(path) == now);
}

// A file that already holds the old bytes is not written: it gets back the time it had.
TEST(WavRecord, AFileThatHoldsTheOldBytesIsOnlyCutAndKeepsItsTime) {
    TempDir dir("record");
    const std::string path = dir / "item.wav";
    const std::string before = MakeItem(path, kKinds[1]);
    const struct timespec times[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(SaveKilledAt(path, kKinds[1], std::nullopt, 3, false));
    ASSERT_NE(ReadFile(path), before);
    std::vector<Change> changes;
    platform::mmio::ObserveChanges([&](const Change& c) { changes.push_back(c); });
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    platform::mmio::ObserveChanges({});
    EXPECT_TRUE(ReadFile(path) == before);
    for (const Change& c : changes)
        EXPECT_NE(c.kind, Change::Wrote) << "written at " << c.offset;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
}

// Shared folders where the owner's next open must take back a colleague's cut-short save,
// and where the colleague's next open must never undo the owner's later save.
struct Share {
    const char* name;
    std::function<bool(const std::string& folder, const std::string& item)> make; // false: not here
};
void PrintTo(const Share& s, std::ostream* os) {
    *os << s.name;
}

// An ACL in the kernel's form: a version, then tag, permissions and id of each entry.
bool SetAcl(const std::string& path, const char* name,
            std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
    std::string blob;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            blob.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return ::setxattr(path.c_str(), name, blob.data(), blob.size(), 0) == 0;
}
constexpr std::uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

const Share kShares[] = {
    {"StickyStationFolder",
     [](const std::string& folder, const std::string& item) {
         return ::chown(folder.c_str(), kOwnerUid, kProducers) == 0 &&
                ::chmod(folder.c_str(), 03775) == 0 &&
                ::chown(item.c_str(), kOwnerUid, kProducers) == 0 &&
                ::chmod(item.c_str(), 0664) == 0;
     }},
    {"AclShare",
     [](const std::string& folder, const std::string& item) {
         // Neither the group nor the mode lets the colleague in: only a named-user entry does.
         return ::chown(folder.c_str(), kOwnerUid, kOwnersGroup) == 0 &&
                ::chmod(folder.c_str(), 0750) == 0 &&
                ::chown(item.c_str(), kOwnerUid, kOwnersGroup) == 0 &&
                ::chmod(item.c_str(), 0640) == 0 &&
                SetAcl(folder, "system.posix_acl_access",
                       {{kUserObj, 7, kNoId},
                        {kUser, 7, kColleagueUid},
                        {kGroupObj, 5, kNoId},
                        {kMask, 7, kNoId},
                        {kOther, 0, kNoId}}) &&
                SetAcl(item, "system.posix_acl_access",
                       {{kUserObj, 6, kNoId},
                        {kUser, 6, kColleagueUid},
                        {kGroupObj, 4, kNoId},
                        {kMask, 6, kNoId},
                        {kOther, 0, kNoId}});
     }},
};

class WavRecordShared : public ::testing::TestWithParam<Share> {};

TEST_P(WavRecordShared, TheOwnerTakesBackAColleaguesCutShortSaveAndKeepsHisOwnLaterOne) {
    if (!Root()) GTEST_SKIP() << "needs root to make files of other users and run as them";
    if (RunAs(kOwner, [] { return std::string("ran"); }) != "ran")
        GTEST_SKIP() << "no process here may take other ids";
    std::optional<testsupport::ScopedEnv> reachable(std::in_place, "BVR_TEST_TMP", "/tmp");
    TempDir dir("shared");
    reachable.reset();
    const std::string folder = dir.path().string(), path = dir / "item.wav";
    const std::string before = MakeItem(path, kKinds[2]);
    if (HasFatalFailure()) return;
    if (!GetParam().make(folder, path))
        GTEST_SKIP() << "this file system keeps no such permissions: " << std::strerror(errno);
    ASSERT_EQ(
        RunAs(kColleague,
              [&] { return std::string(::access(path.c_str(), W_OK) == 0 ? "may" : "may not"); }),
        "may");

    // The colleague's save, killed once it has changed the item.
    ASSERT_TRUE(SaveKilledAt(path, kKinds[2], kColleague, 5, false));
    ASSERT_NE(ReadFile(path), before);
    EXPECT_EQ(Listing(folder), std::set<std::string>{"item.wav"});
    const Opened byOwner = Open(path, kOwner);
    EXPECT_EQ(byOwner.title, "Old title");
    EXPECT_TRUE(ReadFile(path) == before)
        << "the owner's open did not take the colleague's save back";

    const std::string saved = RunAs(kOwner, [&] {
        cHardDiskItem it;
        Fill(it, "Owner's title");
        return std::string(it.SaveToWAVFile(path, 3) ? "saved" : "not saved ") +
               LastChunkWriteError();
    });
    ASSERT_EQ(saved, "saved");
    const std::string owners = ReadFile(path);
    EXPECT_EQ(Open(path, kColleague).title, "Owner's title");
    EXPECT_TRUE(ReadFile(path) == owners) << "the colleague's open changed the owner's save";
    EXPECT_EQ(Open(path, kOwner).title, "Owner's title");
    EXPECT_EQ(Listing(folder), std::set<std::string>{"item.wav"});
}

INSTANTIATE_TEST_SUITE_P(Shares, WavRecordShared, ::testing::ValuesIn(kShares),
                         [](const auto& i) { return std::string(i.param.name); });

// What an earlier version's journal beside the item may be, or what anyone may put at its
// name: never read, changed or removed, never in the way.
struct Planted {
    const char* name;
    std::function<void(const std::string& at, const std::string& item)> make;
};
void PrintTo(const Planted& p, std::ostream* os) {
    *os << p.name;
}

const Planted kPlanted[] = {
    {"AnEarlierVersionsJournal",
     [](const std::string& at, const std::string& item) {
         // The old layout: magic, lengths before and after, the item's name, one range of
         // other old bytes that would fit the item's start.
         std::string j("BVRJRNL2");
         const std::string bytes = ReadFile(item);
         auto put = [&](std::uint64_t v) {
             for (int i = 0; i < 8; ++i)
                 j.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
         };
         put(bytes.size());
         put(bytes.size());
         put(8);
         j += "take.wav";
         put(1);
         put(0);
         put(12);
         j += "RIFF\0\0\0\0XXXX";
         put(0);
         put(platform::mmio::JournalChecksum(j));
         PutBytes(at, j);
     }},
    {"Empty", [](const std::string& at, const std::string&) { PutBytes(at, ""); }},
    {"Garbage",
     [](const std::string& at, const std::string&) { PutBytes(at, std::string(70000, '\xA5')); }},
    {"AFifo",
     [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"ALinkToTheItem",
     [](const std::string& at, const std::string& item) {
         ASSERT_EQ(::symlink(item.c_str(), at.c_str()), 0);
     }},
    {"AFolder",
     [](const std::string& at, const std::string&) { std::filesystem::create_directory(at); }},
};

class WavRecordPlanted : public ::testing::TestWithParam<Planted> {};

TEST_P(WavRecordPlanted, ChangesNothing) {
    TempDir dir("planted");
    const std::string item = dir / "take.wav", at = dir / ".take.wav.bvr-journal";
    MakeItem(item, kKinds[1]);
    if (HasFatalFailure()) return;
    GetParam().make(at, item);
    if (HasFatalFailure()) return;
    const std::string standing = ReadFile(item);
    struct stat was {};
    ASSERT_EQ(::lstat(at.c_str(), &was), 0);
    const std::string held = S_ISREG(was.st_mode) ? ReadFile(at) : std::string();

    const auto started = std::chrono::steady_clock::now();
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(item, 3));
    EXPECT_EQ(it.ItemTitle, "Old title");
    EXPECT_TRUE(ReadFile(item) == standing);
    Fill(it, "Later title");
    ASSERT_TRUE(it.SaveToWAVFile(item, 3)) << LastChunkWriteError();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(item, 3));
    EXPECT_EQ(back.ItemTitle, "Later title");

    struct stat now {};
    ASSERT_EQ(::lstat(at.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    if (S_ISREG(was.st_mode)) {
        EXPECT_TRUE(ReadFile(at) == held);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WavRecordPlanted, ::testing::ValuesIn(kPlanted),
                         [](const auto& i) { return std::string(i.param.name); });

// Saves the kind in a child, under a limit on the size of the files it writes when `limit`:
// "saved", or "refused: " and why.
std::string SaveInAChild(const std::string& path, const Kind& k, std::optional<rlim_t> limit) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        if (limit) {
            const rlimit r{*limit, *limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        cHardDiskItem it;
        Fill(it, "New title", k.notes);
        const std::string said = it.SaveToWAVFile(path, 3) && LastChunkWriteError().empty()
                                     ? "saved"
                                     : "refused: " + LastChunkWriteError();
        if (::write(out[1], said.data(), said.size()) < 0) std::_Exit(3);
        std::_Exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[1024];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return said;
}

// A disk that fills while the record is written, at any of its writes: the save is refused
// and the file left byte for byte as it was, its time too; or, with room enough, saved.
TEST(WavRecord, ADiskThatFillsWhileTheRecordIsWrittenRefusesTheSave) {
    for (const Kind& k : {kKinds[1], kKinds[3]}) {
        SCOPED_TRACE(k.name);
        {
            // A limit on the file's size: it may not grow at all.
            TempDir dir("full");
            const std::string path = dir / "item.wav";
            const std::string before = MakeItem(path, k);
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            const std::string said = SaveInAChild(path, k, static_cast<rlim_t>(st.st_size));
            EXPECT_EQ(said.rfind("refused: The file could not be written", 0), 0u) << said;
            EXPECT_TRUE(ReadFile(path) == before) << "the file changed";
            struct stat now {};
            ASSERT_EQ(::stat(path.c_str(), &now), 0);
            EXPECT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
            EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
        }
        if (!Root()) {
            std::printf(
                "a small disk of its own needs root to mount it: only the file size limit tried\n");
            continue;
        }
        // A small disk with a few pages to spare.
        int refused = 0;
        bool mounted = false;
        for (std::uint64_t spare = 0; spare < 4; ++spare) {
            SCOPED_TRACE(std::to_string(spare) + " pages to spare");
            TempDir dir("full");
            const std::string disk = dir / "disk";
            std::filesystem::create_directory(disk);
            if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
                std::printf("no small disk could be mounted: %s\n", std::strerror(errno));
                break;
            }
            mounted = true;
            struct Unmount {
                std::string at;
                ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
            } unmount{disk};
            const std::string path = disk + "/item.wav";
            const std::string before = MakeItem(path, k);
            struct statvfs vs {};
            ASSERT_EQ(::statvfs(disk.c_str(), &vs), 0);
            const std::uint64_t free = vs.f_bavail * vs.f_frsize, keep = spare * vs.f_frsize;
            if (free > keep) PutBytes(disk + "/filler", std::string(free - keep, 'f'));
            const std::string said = SaveInAChild(path, k, std::nullopt);
            if (said == "saved") {
                cHardDiskItem back;
                ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
                EXPECT_EQ(back.ItemTitle, "New title");
                continue;
            }
            ++refused;
            EXPECT_EQ(said.rfind("refused: The file could not be written", 0), 0u) << said;
            EXPECT_TRUE(ReadFile(path) == before) << "the file changed";
        }
        if (mounted) {
            EXPECT_GT(refused, 0);
        }
    }
}

// Whether a load of the item breaks the read lease another program holds on it, that is,
// opens it for writing; the holder lets go at once.
volatile std::sig_atomic_t leaseBroken = 0;
int leased = -1;
bool LoadBreaksALease(const std::string& path) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return true;
    const pid_t pid = ::fork();
    if (pid == 0) {
        leased = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::signal(SIGIO, [](int) {
            leaseBroken = 1;
            ::fcntl(leased, F_SETLEASE, F_UNLCK);
        });
        const char ok = leased >= 0 && ::fcntl(leased, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) std::_Exit(2);
        char c = 0;
        while (::read(done[0], &c, 1) < 0 && errno == EINTR) {
        }
        std::_Exit(leaseBroken ? 1 : 0);
    }
    char ok = 'n';
    const bool held = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    EXPECT_TRUE(held) << "no lease could be taken";
    cHardDiskItem it;
    EXPECT_TRUE(it.LoadFromWAVFile(path, 3));
    const char c = 'd';
    EXPECT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// A load opens the item for writing only to take back a record it obeys: other programs'
// leases on items that merely have a record's length stay, and an item nobody may write is
// only read around, even by the administrator.
TEST(WavRecord, ALoadWritesOnlyToTakeBackARecordItObeys) {
    TempDir dir("lease");
    const std::string path = dir / "item.wav";
    const std::string before = MakeItem(path, kKinds[1]);
    if (HasFatalFailure()) return;
    cHardDiskItem old;
    ASSERT_TRUE(old.LoadFromWAVFile(path, 3));

    // As long as a record would make it, and no record.
    std::string notOurs = before;
    notOurs.resize((before.size() / 512 + 2) * 512 + 80, 'x');
    ASSERT_TRUE(platform::mmio::MayEndInRecord(notOurs.size()));
    PutBytes(path, notOurs);
    EXPECT_FALSE(LoadBreaksALease(path));
    EXPECT_TRUE(ReadFile(path) == notOurs);

    // A cut-short save, of an item nobody may write, then of one its owner may.
    PutBytes(path, before);
    ASSERT_TRUE(SaveKilledAt(path, kKinds[1], std::nullopt, 5, false));
    const std::string killed = ReadFile(path);
    ASSERT_NE(killed, before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    cHardDiskItem viewed;
    ASSERT_TRUE(viewed.LoadFromWAVFile(path, 3));
    EXPECT_EQ(viewed.ItemTitle, old.ItemTitle);
    EXPECT_TRUE(ReadFile(path) == killed) << "an item nobody may write was written";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(LoadBreaksALease(path));
    EXPECT_TRUE(ReadFile(path) == before);
}

} // namespace
