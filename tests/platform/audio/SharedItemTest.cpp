// Another program at the item while the component has it open: a details save that breaks
// the component's lease at any moment of the open takes no audio away, and no later audio
// save writes silence for it; an audio save lands only on the file it held; a lease that
// is never let go is a refusal within the wait limit; a save through a link keeps the link.
#include "AudioFixtures.h"
#include "support/TestSupport.h"

#include "platform/audio/AudioEditor.h"
#include "platform/audio/Block.h"
#include "platform/audio/WavFile.h"
#include "platform/base/Error.h"
#include "platform/mmio/Mmio.h"
#include "rozuzezer/core/WavRiff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::audio;
using namespace audiotest;
namespace fs = std::filesystem;
namespace mmio = platform::mmio;

namespace {

constexpr int kRate = 44100;

// A sample no two neighbours share, cheap enough for hundreds of megabytes.
std::int16_t PatternSample(std::int64_t frame, int c) {
    const auto h = static_cast<std::uint32_t>(frame) * 2654435761u + static_cast<std::uint32_t>(c) * 40503u;
    return static_cast<std::int16_t>(h >> 16 | 1);
}

void PatternBytes(std::int64_t first, std::int64_t frames, std::string& out) {
    out.resize(static_cast<std::size_t>(frames * 4));
    char* p = out.data();
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c, p += 2) {
            const auto v = static_cast<std::uint16_t>(PatternSample(first + i, c));
            p[0] = static_cast<char>(v & 0xff);
            p[1] = static_cast<char>(v >> 8);
        }
}

// A stereo 16-bit WAV file of `frames` pattern frames, written a part at a time.
void WritePatternWav(const std::string& path, std::int64_t frames) {
    std::string head = "RIFF";
    Put32(head, static_cast<std::uint32_t>(4 + 24 + 8 + frames * 4));
    head += "WAVE";
    std::string fmt;
    Put16(fmt, 1);
    Put16(fmt, 2);
    Put32(fmt, kRate);
    Put32(fmt, kRate * 4);
    Put16(fmt, 4);
    Put16(fmt, 16);
    head += Chunk("fmt ", fmt);
    head += "data";
    Put32(head, static_cast<std::uint32_t>(frames * 4));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    std::string part;
    for (std::int64_t at = 0; at < frames; at += 1 << 20) {
        PatternBytes(at, std::min<std::int64_t>(1 << 20, frames - at), part);
        ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    ::close(fd);
}

// Whether the file's audio is the pattern, every byte of it.
::testing::AssertionResult HoldsPattern(const std::string& path, std::int64_t frames) {
    auto f = mmio::File::Open(path, mmio::OpenMode::Read);
    if (!f) return ::testing::AssertionFailure() << path << " cannot be opened";
    const auto info = ReadWavInfo(*f);
    if (!info || info->dataSize != frames * 4) return ::testing::AssertionFailure() << "not the same length of audio";
    std::string want, got;
    for (std::int64_t at = 0; at < frames; at += 1 << 20) {
        const std::int64_t k = std::min<std::int64_t>(1 << 20, frames - at);
        PatternBytes(at, k, want);
        got.resize(want.size());
        if (f->ReadAt(static_cast<std::uint64_t>(info->dataOffset + at * 4), got.data(), k * 4) != k * 4 || got != want) {
            std::int64_t zeros = 0;
            for (char b : got) zeros += b == 0;
            return ::testing::AssertionFailure() << "the audio differs from frame " << at << " (" << zeros << " zero bytes of "
                                                 << got.size() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The document reads the pattern: a few places of every block, every channel.
::testing::AssertionResult ReadsPattern(const AudioEditor& e, std::int64_t frames) {
    for (std::int64_t block = 0; block < frames; block += kFileBlockFrames)
        for (const std::int64_t at : {block, block + kFileBlockFrames / 2, block + kFileBlockFrames - 512}) {
            const std::int64_t k = std::min<std::int64_t>(512, frames - at);
            if (k <= 0) continue;
            for (int c = 0; c < 2; ++c) {
                const auto got = Channel(e, c, at, k);
                for (std::int64_t i = 0; i < k; ++i)
                    if (got[static_cast<std::size_t>(i)] != static_cast<float>(PatternSample(at + i, c)) / 32768.0f)
                        return ::testing::AssertionFailure() << "frame " << at + i << " of channel " << c << " reads "
                                                             << got[static_cast<std::size_t>(i)];
            }
        }
    return ::testing::AssertionSuccess();
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return e.Description();
    }
    return {};
}

class SharedItem : public ::testing::Test {
protected:
    testsupport::TempDir dir{"shareditem"};
    testsupport::TempDir work{"shareditemwork"};
    const std::string path = dir / "cart.wav";
    void Open(AudioEditor& e, const std::string& p) {
        e.SetTemporaryFolder(work.path().string());
        e.OpenAudio(p);
    }
};

} // namespace

// Another program saves the item's details (opens it for writing, appends a chunk) before,
// during and after the component makes the regions of an item of some hundreds of megabytes.
TEST_F(SharedItem, ADetailsSaveAtAnyMomentOfTheOpenTakesNoAudioAway) {
    const std::int64_t frames = 48 * kFileBlockFrames + 12345; // 192 MiB of audio
    WritePatternWav(path, frames);
    const std::size_t budget = BlockCache::Instance().Budget();
    BlockCache::Instance().SetBudget(64 << 20); // most of the audio is read from the file again

    for (const std::string moment : {"before", "during", "after"}) {
        SCOPED_TRACE("details saved " + moment + " the regions are made");
        const std::string junk = Chunk("JUNK", "details saved " + moment + "!");
        const auto detailsSave = [&] {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only calls a forked child of a threaded process may make.
                const int fd = ::open(path.c_str(), O_RDWR); // waits for the lease, as a writer does
                struct stat st {};
                if (fd < 0 || ::fstat(fd, &st) != 0) ::_exit(2);
                const auto riff = static_cast<std::uint32_t>(st.st_size + static_cast<off_t>(junk.size()) - 8);
                const unsigned char le[4] = {static_cast<unsigned char>(riff), static_cast<unsigned char>(riff >> 8),
                                             static_cast<unsigned char>(riff >> 16), static_cast<unsigned char>(riff >> 24)};
                if (::pwrite(fd, junk.data(), junk.size(), st.st_size) != static_cast<ssize_t>(junk.size()) ||
                    ::pwrite(fd, le, 4, 4) != 4)
                    ::_exit(2);
                ::_exit(0);
            }
            int status = 0;
            return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        };
        AudioEditor ed;
        ed.SetTemporaryFolder(work.path().string());
        std::optional<bool> saved;
        // During: at the first report of the open's progress, while regions are still to come.
        ed.Progress.Connect([&](int pct) {
            if (moment == "during" && !saved && pct < 100) saved = detailsSave();
        });
        if (moment == "before") {
            // Forked just before the open: the lease is broken as it is taken, or cannot be had.
            std::thread save([&] { saved = detailsSave(); });
            ed.OpenAudio(path);
            save.join();
        } else {
            ed.OpenAudio(path);
        }
        // After: through the library's own details save, which waits for the lease's break.
        if (moment == "after")
            saved = rozuzezer::wav::WriteChunk(path, mmio::MakeFourCC('J', 'U', 'N', 'K'), "details saved " + moment + "!", "",
                                               false) == rozuzezer::wav::WriteStatus::Written;
        ASSERT_TRUE(saved.has_value() && *saved);
        ASSERT_EQ(ed.Length(), frames);
        EXPECT_TRUE(ReadsPattern(ed, frames));
        ed.SaveAudio(path, false);
        EXPECT_TRUE(HoldsPattern(path, frames));
        EXPECT_NE(testsupport::ReadFile(path).find("details saved " + moment + "!"), std::string::npos)
            << "the details save was lost";
        if (HasFailure()) break;
    }
    BlockCache::Instance().SetBudget(budget);
}

// Audio that could not be read (rewritten by a program that held the item open for writing,
// so no lease could be had) reads as silence; an audio save of it refuses and leaves the
// file as that program left it.
TEST_F(SharedItem, AnAudioSaveRefusesToWriteAudioThatCouldNotBeRead) {
    WriteToneWav(path, 2, 3 * kFileBlockFrames);
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    AudioEditor ed;
    Open(ed, path);
    const std::string noise(1 << 20, '\x5a');
    for (int k = 0; k < 12; ++k) ASSERT_EQ(::pwrite(writer, noise.data(), noise.size(), 44 + k * (1 << 20)), 1 << 20);
    const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ::futimens(writer, times);
    ::close(writer);
    const std::string rewritten = testsupport::ReadFile(path);
    const std::size_t budget = BlockCache::Instance().Budget();
    BlockCache::Instance().SetBudget(0);
    for (const bool selection : {false, true}) {
        if (selection) {
            ed.View().SetSelectionStart(10);
            ed.View().SetSelectionEnd(2 * kFileBlockFrames);
            ed.View().SetSelectionShown(true);
        }
        const std::string why = MessageOf([&] { ed.SaveAudio(path, selection); });
        EXPECT_NE(why.find("could not be read"), std::string::npos) << why;
        EXPECT_EQ(testsupport::ReadFile(path), rewritten);
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"cart.wav"});
    }
    BlockCache::Instance().SetBudget(budget);
}

// Another program renames its own file over the item while the audio save writes: the save
// refuses, and the other program's file stays as it put it.
TEST_F(SharedItem, AnAudioSaveLandsOnlyOnTheFileItHeld) {
    WriteToneWav(path, 2, 4 * kRate);
    const std::string theirs = WavBytes(TonePlanes(1, 1000, 8000), 8000, 16, false, Chunk("JUNK", "their details"));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        AtomicFile::UseNamedFilesOnly(named);
        AudioEditor ed;
        Open(ed, path);
        ed.Processing().Amplify(50);
        bool renamed = false;
        ed.Progress.Connect([&](int) {
            if (renamed) return;
            WriteBytes(dir / "theirs.tmp", theirs);
            fs::rename(dir / "theirs.tmp", path);
            renamed = true;
        });
        const std::string why = MessageOf([&] { ed.SaveAudio(path, false); });
        AtomicFile::UseNamedFilesOnly(false);
        ASSERT_TRUE(renamed);
        EXPECT_EQ(why, "Another program replaced the file " + path + "; it has not been changed");
        EXPECT_EQ(testsupport::ReadFile(path), theirs);
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"cart.wav"});
        WriteToneWav(path, 2, 4 * kRate);
    }
}

// A program that holds a lease on the item and is stopped never lets go: a details save and
// an audio save each give up within the wait limit, with the words of a lock held too long.
TEST_F(SharedItem, ALeaseNeverLetGoIsARefusalWithinTheWaitLimit) {
    WriteToneWav(path, 2, kRate);
    const std::string before = testsupport::ReadFile(path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::signal(SIGIO, SIG_IGN); // told of the break, and never answers it
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) ::_exit(2);
        if (::write(ready[1], "x", 1) != 1) ::_exit(2);
        ::raise(SIGSTOP);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool leased = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    if (!leased) GTEST_SKIP() << "no leases here (a file system without them, or leases switched off)";
    ASSERT_TRUE(WIFSTOPPED(status));

    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    auto t = Clock::now();
    EXPECT_EQ(rozuzezer::wav::WriteChunk(path, mmio::MakeFourCC('J', 'U', 'N', 'K'), "details", "", false),
              rozuzezer::wav::WriteStatus::Refused);
    EXPECT_EQ(rozuzezer::wav::LastWriteError(), "Another program is changing the file. The file has not been changed.");
    EXPECT_GE(seconds(t), 4.5);
    EXPECT_LE(seconds(t), 7.0);

    AudioEditor ed;
    Open(ed, path);
    ed.Processing().Amplify(50);
    t = Clock::now();
    EXPECT_EQ(MessageOf([&] { ed.SaveAudio(path, false); }), "Another program is changing the file");
    EXPECT_LE(seconds(t), 7.0);
    EXPECT_EQ(testsupport::ReadFile(path), before);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"cart.wav"});

    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// An audio save through a symbolic link saves the file the link names, in that file's folder,
// and the link stays a link.
TEST_F(SharedItem, AnAudioSaveThroughALinkSavesTheFileItNames) {
    const fs::path store = dir.path() / "store", shelf = dir.path() / "shelf";
    fs::create_directory(store);
    fs::create_directory(shelf);
    const std::string real = (store / "cart.wav").string(), link = (shelf / "cart.wav").string();
    WriteBytes(real, WavBytes(TonePlanes(2, kRate, kRate), kRate, 16, false, Chunk("JUNK", "kept details")));
    fs::create_symlink("../store/cart.wav", link);
    AudioEditor ed;
    Open(ed, link);
    const auto before = Channel(ed, 0, 1000, 100);
    ed.Processing().Amplify(50);
    ed.SaveAudio(link, false);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("../store/cart.wav"));
    EXPECT_EQ(Names(store), std::set<std::string>{"cart.wav"});
    EXPECT_EQ(Names(shelf), std::set<std::string>{"cart.wav"});
    EXPECT_NE(testsupport::ReadFile(real).find("kept details"), std::string::npos);
    AudioEditor again;
    Open(again, real);
    const auto after = Channel(again, 0, 1000, 100);
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i] * 0.5f, 1.0f / 32768) << i;
}
