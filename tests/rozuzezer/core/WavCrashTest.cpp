// A save killed at any moment leaves a file that every reader opens, with its audio intact,
// and a later save puts it right.
#include "rozuzezer/core/cHardDiskItem.h"

#include "platform/mmio/Mmio.h"
#include "rozuzezer/core/MultimediaAPI.h"
#include "rozuzezer/core/WavFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace rozuzezer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fx = wavfixture;

namespace {

void FillItem(cHardDiskItem& it, int round) {
    it.ItemTitle = "Title " + std::to_string(round);
    it.SetArtistName(1, "Artist");
    it.Notes = std::string(static_cast<std::size_t>(100 + 300 * (round % 3)), 'n'); // tag text that changes length
    it.SetDescription(1, "Description");
    it.Originator = "Originator";
    it.OriginationDate = 45000;
    it.AudioEnd = 1;
    it.SetIntroEx(1, 0.5f);
}

// Runs a save in a child that kills itself at write `n` (through the chunk layer's test
// hook); true when the child died by SIGKILL.
bool SaveKilledAt(const std::string& path, int n, bool half, int round) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string v = std::to_string(platform::mmio::WritesSoFar() + n) + (half ? ":half" : "");
        ::setenv("BVR_MMIO_KILL_AT_WRITE", v.c_str(), 1);
        cHardDiskItem it;
        FillItem(it, round);
        it.SaveToWAVFile(path, 3);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Same, but killed from outside after `micros`.
void SaveKilledAfter(const std::string& path, int micros, int round) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int i = 0; i < 50; ++i) {
            cHardDiskItem it;
            FillItem(it, round + i);
            it.SaveToWAVFile(path, 3);
        }
        ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(micros));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Other programs first, while the record of a cut-short save may still stand behind the
// RIFF chunk (our reader takes it back): they read the audio as it is.
void ExpectReadable(const std::string& path, const std::string& audio, std::size_t audioAt, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), audioAt + audio.size());
    EXPECT_TRUE(bytes.compare(audioAt, audio.size(), audio) == 0) << "audio bytes changed";

    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(audio.size() / 4));
    std::vector<short> pcm(audio.size() / 2);
    EXPECT_EQ(sf_readf_short(sf, pcm.data(), info.frames), info.frames);
    EXPECT_TRUE(audio.empty() || std::memcmp(pcm.data(), audio.data(), audio.size()) == 0);
    sf_close(sf);

    if (!audio.empty() && std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string cmd = "ffprobe -v error -show_entries stream=codec_name,duration_ts -of csv=p=0 '" + path + "' 2>&1";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            EXPECT_EQ(::pclose(p), 0) << "ffprobe: " << out;
        }
        EXPECT_EQ(out, "pcm_s16le," + std::to_string(audio.size() / 4) + "\n") << "ffprobe";
    }

    cHardDiskItem r;
    EXPECT_TRUE(r.LoadFromWAVFile(path, 3));
    EXPECT_FLOAT_EQ(r.TotalLength, static_cast<float>(audio.size()) / (44100 * 4));
}

void ExpectLaterSaveRepairs(const std::string& path, const std::string& audio, std::size_t audioAt) {
    cHardDiskItem it;
    FillItem(it, 7);
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(fx::Count(bytes, "cart"), 1u);
    EXPECT_EQ(fx::Count(bytes, "bext"), 1u);
    EXPECT_EQ(fx::Get32(bytes, 4), bytes.size() - 8);
    EXPECT_TRUE(bytes.compare(audioAt, audio.size(), audio) == 0);
    if (audio.empty()) {
        // No audio: the empty data chunk ends the file, where no reader takes chunks for audio.
        const auto chunks = fx::Chunks(bytes);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks.back().id, "data");
        EXPECT_EQ(chunks.back().size, 0u);
        EXPECT_EQ(fx::Count(bytes, "data"), 1u);
    }
    cHardDiskItem r;
    ASSERT_TRUE(r.LoadFromWAVFile(path, 3));
    EXPECT_EQ(r.ItemTitle, "Title 7");
    EXPECT_EQ(r.Notes, it.Notes);
}

struct Start {
    const char* name;
    bool withChunks; // cart and bext already there (rewrite in place) or not (append)
    bool noAudio; // an empty data chunk at the end
};

class WavCrash : public ::testing::TestWithParam<Start> {};

TEST_P(WavCrash, KilledAtEveryWriteOfASave) {
    TempDir dir;
    const std::string audio = GetParam().noAudio ? std::string() : fx::Audio(44100 * 4 / 10 + 4 * 333);
    std::vector<fx::Chunk> chunks = {{"fmt ", fx::Fmt(2, 44100, 16)}, {"LIST", "INFOIART"}, {"data", audio}, {"iXML", "<x/>x"}};
    if (GetParam().noAudio) std::swap(chunks[2], chunks[3]);
    std::string original = fx::Build(chunks);
    const std::size_t audioAt = original.find("data") + 8;
    if (GetParam().withChunks) {
        WriteFile(dir / "seed.wav", original);
        cHardDiskItem it;
        FillItem(it, 1);
        ASSERT_TRUE(it.SaveToWAVFile(dir / "seed.wav", 3));
        original = ReadFile(dir / "seed.wav");
    }
    int killed = 0;
    for (bool half : {false, true}) {
        for (int n = 1; n <= 12; ++n) {
            const std::string path = dir / "a.wav";
            WriteFile(path, original);
            if (!SaveKilledAt(path, n, half, 2)) break; // the save finished before write n
            ++killed;
            const std::string what = std::string(half ? "half of write " : "before write ") + std::to_string(n);
            ExpectReadable(path, audio, audioAt, what);
            SCOPED_TRACE(what);
            ExpectLaterSaveRepairs(path, audio, audioAt);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GE(killed, 4);
}

TEST_P(WavCrash, KilledFromOutsideAtRandomMoments) {
    TempDir dir;
    const std::string audio = GetParam().noAudio ? std::string() : fx::Audio(44100 * 4 / 5);
    std::vector<fx::Chunk> chunks = {{"fmt ", fx::Fmt(2, 44100, 16)}, {"data", audio}, {"odd ", "abc", false}};
    // (libsndfile finds no data chunk behind a missing pad byte.)
    if (GetParam().noAudio) chunks = {{"fmt ", fx::Fmt(2, 44100, 16)}, {"odd ", "abc"}, {"data", audio}};
    std::string original = fx::Build(chunks);
    const std::size_t audioAt = original.find("data") + 8;
    if (GetParam().withChunks) {
        WriteFile(dir / "seed.wav", original);
        cHardDiskItem it;
        FillItem(it, 1);
        ASSERT_TRUE(it.SaveToWAVFile(dir / "seed.wav", 3));
        original = ReadFile(dir / "seed.wav");
    }
    for (int i = 0; i < 12; ++i) {
        const std::string path = dir / "a.wav";
        WriteFile(path, original);
        SaveKilledAfter(path, 200 + 150 * i, i);
        ExpectReadable(path, audio, audioAt, "after " + std::to_string(200 + 150 * i) + " us");
        ExpectLaterSaveRepairs(path, audio, audioAt);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WavCrash,
                         ::testing::Values(Start{"append", false, false}, Start{"in_place", true, false},
                                           Start{"append_before_empty_audio", false, true}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
