// A details save that a power cut stops at any moment: the writes and flushes of a save are
// recorded as the file layer makes them, every state the disk could be left in is built from
// that record (whatever was flushed, and any of the writes issued since), and each reads back
// as the old file with the old item or the new file with the new item, its audio untouched.
#include "rozuzezer/core/cHardDiskItem.h"

#include "platform/mmio/Journal.h"
#include "platform/mmio/Mmio.h"
#include "rozuzezer/core/MultimediaAPI.h"
#include "rozuzezer/core/WavFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace rozuzezer;
using platform::mmio::Change;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fx = wavfixture;

namespace {

// Every change the file layer makes while alive. A write is kept as the pieces of it that
// fall in each sector of the file, since a disk that loses power may keep some of them only.
class Recording {
public:
    Recording() {
        platform::mmio::ObserveChanges([this](const Change& c) {
            if (c.kind != Change::Wrote) {
                changes.push_back(c);
                return;
            }
            constexpr std::uint64_t kSector = 512;
            for (std::uint64_t at = c.offset; at < c.offset + c.bytes.size();) {
                const std::uint64_t end = std::min<std::uint64_t>(c.offset + c.bytes.size(), (at / kSector + 1) * kSector);
                changes.push_back({Change::Wrote, c.path, at, c.bytes.substr(at - c.offset, end - at)});
                at = end;
            }
        });
    }
    ~Recording() { platform::mmio::ObserveChanges({}); }
    std::vector<Change> changes;
};

// Whether a later change makes an earlier one durable: a file's flush its writes.
bool Settles(const Change& later, const Change& c) {
    return c.kind != Change::Flushed && later.kind == Change::Flushed && later.path == c.path;
}

using Disk = std::map<std::string, std::optional<std::string>>; // path: bytes, or no file

void Apply(Disk& disk, const Change& c) {
    auto& f = disk[c.path];
    switch (c.kind) {
    case Change::Wrote:
        // A write to a file whose creation the disk did not keep goes with it.
        if (f) {
            if (f->size() < c.offset + c.bytes.size()) f->resize(c.offset + c.bytes.size(), '\0');
            f->replace(c.offset, c.bytes.size(), c.bytes);
        }
        break;
    case Change::Truncated:
        if (f) f->resize(c.offset, '\0');
        break;
    default: break;
    }
}

// Every state a power cut could leave: for each moment of the save, what was flushed before
// it, plus any of the changes made since that no flush settled, in the order they were made.
std::vector<Disk> PowerCutStates(const Disk& start, const std::vector<Change>& changes) {
    std::vector<Disk> states;
    std::set<Disk> seen;
    std::mt19937 rng(29);
    for (std::size_t cut = 0; cut <= changes.size(); ++cut) {
        std::vector<bool> settled(cut, false);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < cut; ++i) {
            for (std::size_t j = i + 1; j < cut && !settled[i]; ++j) settled[i] = Settles(changes[j], changes[i]);
            if (!settled[i] && changes[i].kind != Change::Flushed) open.push_back(i);
        }
        // Every subset of the unsettled changes while they are few; beyond that, every
        // prefix and a sample of the rest.
        std::vector<std::vector<bool>> picks;
        if (open.size() <= 12) {
            for (std::size_t m = 0; m < (std::size_t{1} << open.size()); ++m) {
                std::vector<bool> p(open.size());
                for (std::size_t k = 0; k < open.size(); ++k) p[k] = (m >> k) & 1;
                picks.push_back(p);
            }
        } else {
            for (std::size_t n = 0; n <= open.size(); ++n) {
                std::vector<bool> p(open.size(), false);
                for (std::size_t k = 0; k < n; ++k) p[k] = true;
                picks.push_back(p);
            }
            for (int r = 0; r < 500; ++r) {
                std::vector<bool> p(open.size());
                for (std::size_t k = 0; k < open.size(); ++k) p[k] = rng() & 1;
                picks.push_back(p);
            }
        }
        for (const auto& p : picks) {
            Disk d = start;
            std::size_t k = 0;
            for (std::size_t i = 0; i < cut; ++i) {
                const bool pending = k < open.size() && open[k] == i;
                if (settled[i] || (pending && p[k])) Apply(d, changes[i]);
                if (pending) ++k;
            }
            if (seen.insert(d).second) states.push_back(d);
        }
    }
    return states;
}

// Puts a state on the disk. The audio file keeps its inode, as a file that lost power does.
void Put(const Disk& d) {
    for (const auto& [path, bytes] : d) {
        if (!bytes) {
            ::unlink(path.c_str());
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, bytes->data(), bytes->size()), static_cast<ssize_t>(bytes->size()));
        ::close(fd);
    }
}

void FillItem(cHardDiskItem& it, const std::string& title, std::size_t notes) {
    it.ItemTitle = title;
    it.Notes = std::string(notes, 'n');
    it.SetDescription(1, "Description of " + title);
    it.Originator = "Originator";
    it.OriginationDate = 45000;
    it.AudioEnd = 1;
    it.SetIntroEx(1, 0.5f);
}

struct Start {
    const char* name;
    bool withChunks;   // cart and bext there already, with room for the new tags
    std::size_t notes; // the new tags' length: more than the room moves the cart
    std::string rest;  // behind the RIFF chunk
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

// The file as a reader sees it: as the take-back of a cut-short save would leave it.
std::string Viewed(const std::string& path) {
    const auto f = platform::mmio::File::Open(path, platform::mmio::OpenMode::Read);
    std::string bytes(f ? f->Size() : 0, '\0');
    if (!f || f->ReadAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size())) != static_cast<std::int64_t>(bytes.size()))
        return "not read";
    return bytes;
}

// The save of the case, recorded, and every state a power cut during it could leave.
class WavPowerCut : public ::testing::TestWithParam<Start> {
protected:
    void SetUp() override {
        const Start& s = GetParam();
        const std::string audio = fx::Audio(44100 * 4 / 10 + 4 * 77);
        WriteFile(path, fx::WithRest({{"fmt ", fx::Fmt(2, 44100, 16)}, {"LIST", "INFOIART"}, {"data", audio}}, s.rest, false));
        if (s.withChunks) {
            cHardDiskItem it;
            FillItem(it, "Old title", 900);
            ASSERT_TRUE(it.SaveToWAVFile(path, 3));
        }
        before = ReadFile(path);
        audioAt = before.find("data") + 8;
        audioBytes = audio;
        ASSERT_TRUE(old.LoadFromWAVFile(path, 3));

        std::vector<Change> changes;
        {
            Recording r;
            cHardDiskItem it;
            FillItem(it, "New title", s.notes);
            ASSERT_TRUE(it.SaveToWAVFile(path, 3)) << LastChunkWriteError();
            changes = r.changes;
        }
        after = ReadFile(path);
        ASSERT_NE(after, before);
        start = Disk{{path, before}};
        for (const Change& c : changes)
            if (c.kind != Change::Flushed) start.emplace(c.path, std::nullopt);
        Disk end = start;
        for (const Change& c : changes) Apply(end, c);
        ASSERT_TRUE(end[path] == after) << "the record misses a change";
        states = PowerCutStates(start, changes);
    }

    // In memory where the machine can: thousands of states are read back, and each
    // rollback flushes.
    testsupport::ScopedEnv memory{"BVR_TEST_TMP", ::access("/dev/shm", W_OK) == 0 ? std::optional<std::string>("/dev/shm")
                                                  : std::getenv("BVR_TEST_TMP")
                                                      ? std::optional<std::string>(std::getenv("BVR_TEST_TMP"))
                                                      : std::nullopt};
    TempDir dir{"powercut"};
    const std::string path = dir / "a.wav";
    std::string before, after, audioBytes;
    std::size_t audioAt = 0;
    cHardDiskItem old;
    Disk start;
    std::vector<Disk> states;
};

TEST_P(WavPowerCut, EveryStateReadsAsTheOldItemOrTheNew) {
    const Start& s = GetParam();
    int olds = 0, news = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        Put(states[i]);
        if (HasFatalFailure()) return;
        cHardDiskItem back;
        ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
        const std::string now = ReadFile(path);
        ASSERT_TRUE(now == before || now == after) << "neither the old file nor the new, " << now.size() << " bytes";
        ASSERT_EQ(now.compare(audioAt, audioBytes.size(), audioBytes), 0) << "audio changed";
        const bool isNew = now == after;
        (isNew ? news : olds)++;
        EXPECT_EQ(back.ItemTitle, isNew ? "New title" : old.ItemTitle);
        EXPECT_EQ(back.Notes, isNew ? std::string(s.notes, 'n') : old.Notes);
        EXPECT_FLOAT_EQ(back.TotalLength, old.TotalLength);
        // Nothing of the save is left beside the file.
        for (const auto& [p, bytes] : start) {
            EXPECT_TRUE(p == path || !std::filesystem::exists(p)) << p;
        }
    }
    EXPECT_GT(olds, 1);
    EXPECT_GE(news, 1);
}

// The take-back of a cut-short save, stopped by a power cut at any moment, leaves either the
// cut-short save with its record, which reads as the item the take-back makes and is taken
// back by the next writer, or that item itself: never the record cut away from a mix.
TEST_P(WavPowerCut, EveryStateOfATakeBackIsTheCutShortSaveOrTheOldItem) {
    int takeBacks = 0, midway = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        Put(states[i]);
        if (HasFatalFailure()) return;
        const std::string cut = ReadFile(path), target = Viewed(path);
        if (target == cut) continue; // no record, or one that is not obeyed
        SCOPED_TRACE("state " + std::to_string(i));
        std::vector<Change> changes;
        {
            Recording r;
            platform::mmio::RollBackInterrupted(path);
            changes = r.changes;
        }
        ASSERT_TRUE(ReadFile(path) == target) << "the take-back does not leave what a reader saw";
        ASSERT_TRUE(target == before || target == after);
        ++takeBacks;
        for (const Disk& d : PowerCutStates({{path, cut}}, changes)) {
            Put(d);
            if (HasFatalFailure()) return;
            const std::string now = ReadFile(path);
            if (now != target) {
                ++midway;
                ASSERT_EQ(now.size(), cut.size()) << "the record is cut away from a mix";
                ASSERT_TRUE(Viewed(path) == target) << "read as another item";
            }
            platform::mmio::RollBackInterrupted(path);
            ASSERT_TRUE(ReadFile(path) == target) << "taken back as another item";
        }
    }
    EXPECT_GT(takeBacks, 0);
    EXPECT_GT(midway, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WavPowerCut,
                         ::testing::Values(Start{"InPlace", true, 400, ""}, Start{"Append", false, 400, ""},
                                           Start{"AppendBeforeAnId3v1Tag", false, 400, "TAG" + std::string(125, 'i')},
                                           Start{"CartTooSmallMoves", true, 3000, ""}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
