// The player control on a fake sound card: states, events, pause, seek and the loop section.
#include "AudioFixtures.h"

#include "platform/audio/FakeAudioDevice.h"
#include "platform/audio/LumoPlayer.h"
#include "platform/audio/Transport.h"
#include "platform/base/Error.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace platform::audio;
using testsupport::TempDir;

namespace {

// At 8000 frames a second each 25 ms step of Run is 200 frames, the two-second ramp is 16000
// samples, and 0.5 s is sample 4000.
constexpr int kRate = 8000;

// The factory hands every device request the current `out` and keeps the card number asked for in
// `card`, so a test that replaces `out` gives the next Play a fresh, empty recording.
struct PlayerFixture : ::testing::Test {
    TempDir dir{"player"};
    std::shared_ptr<FakeAudioDevice> out = std::make_shared<FakeAudioDevice>(100);
    int card = -1;
    ScopedDeviceFactory factory{[this](DeviceDirection, int c) -> std::shared_ptr<AudioDevice> {
        card = c;
        return out;
    }};
    LumoPlayer p;
    std::string events;
    // The ramp's samples, from which each test builds the exact sequence the card must have
    // played.
    std::vector<float> file; // the file's samples, mono
    std::vector<std::pair<int, int>> levels;
    int positions = 0;

    // Every signal appends its own letter to `events`, so a test checks both which signals fired
    // and their order; the open at the end of SetUp already adds "S".
    void SetUp() override {
        out->KeepPlayed(true);
        p.SetTemporaryFolder(dir.path().string());
        p.PlaybackShown.Connect([this] { events += "S"; });
        p.PlaybackHidden.Connect([this] { events += "H"; });
        p.PlayerEventA.Connect([this] { events += "A"; });
        p.PlayerEventB.Connect([this] { events += "B"; });
        p.PlayerEventC.Connect([this] { events += "C"; });
        p.PlayerEventD.Connect([this] { events += "D"; });
        p.LevelsChanged.Connect([this](int l, int r) { levels.emplace_back(l, r); });
        p.PositionChanged.Connect([this](float) { ++positions; });
        // Two seconds of a ramp that never repeats, exact in float.
        std::vector<std::vector<float>> planes(1, std::vector<float>(2 * kRate));
        // i / 32768 stays exact for all 16000 values and no two are equal, so a sample played
        // twice, skipped or out of place changes the played vector.
        for (std::size_t i = 0; i < planes[0].size(); ++i) planes[0][i] = static_cast<float>(i) / 32768.0f;
        file = planes[0];
        audiotest::WriteBytes(dir / "ramp.wav", audiotest::WavBytes(planes, kRate, 32, true));
        p.OpenFile(dir / "ramp.wav");
    }
    // Advances the card in steps of 25 ms, each after a moment for the loader, which reads the
    // file on its own thread while the card here runs faster than real time.
    void Run(std::int64_t frames) {
        while (frames > 0) {
            // At most 200 frames a step: Run(1000) makes five steps and five Pump calls.
            std::int64_t k = std::min<std::int64_t>(frames, kRate / 40);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            out->Advance(k);
            p.Pump();
            frames -= k;
        }
    }
    // Samples [a, b) of the ramp; Span(4000, 6000) is 0.5 s to 0.75 s.
    std::vector<float> Span(std::int64_t a, std::int64_t b) const {
        return {file.begin() + a, file.begin() + b};
    }
};

TEST_F(PlayerFixture, PlaysTheFileToTheEndAndStops) {
    EXPECT_EQ(events, "S");
    EXPECT_EQ(p.State(), kPlayerCued);
    EXPECT_FLOAT_EQ(p.Length(), 2.0f);
    p.SetOutputDevice(2);
    p.Play();
    EXPECT_EQ(card, 2);
    EXPECT_EQ(p.State(), kPlayerPlaying);
    EXPECT_TRUE(p.Playing());
    // 8000 frames in 200-frame steps are 40 pumps, hence the 40 position reports expected below.
    Run(kRate);
    EXPECT_NEAR(p.Position(), 1.0f, 1e-6);
    EXPECT_GE(positions, 40);
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(levels.back().first, 0);
    EXPECT_EQ(levels.back().first, levels.back().second); // mono feeds both meters
    // Three seconds of card time for a two-second file: the played vector equalling the file shows
    // nothing went past the end or was heard twice.
    Run(2 * kRate);
    EXPECT_EQ(events, "SAC");
    EXPECT_EQ(p.State(), kPlayerStopped);
    EXPECT_EQ(p.Position(), 0.0f);
    EXPECT_EQ(levels.back(), std::make_pair(0, 0));
    EXPECT_EQ(out->Played(), file);
    p.CloseFile();
    EXPECT_EQ(p.State(), kPlayerEmpty);
    EXPECT_EQ(events, "SACH");
}

TEST_F(PlayerFixture, PauseKeepsThePositionAndPlayGoesOn) {
    p.Play();
    Run(4000);
    p.Pause();
    EXPECT_EQ(p.State(), kPlayerCued);
    EXPECT_FLOAT_EQ(p.Position(), 0.5f);
    p.Play();
    Run(2 * kRate);
    // A on each start, B on the pause, C at the end.
    EXPECT_EQ(events, "SABAC");
    EXPECT_EQ(out->Played(), file);
}

TEST_F(PlayerFixture, SeekMovesThePlayHead) {
    // 1.5 s is sample 12000, so the first 1000 frames are Span(12000, 13000); the seek to 0.25 s
    // goes on from sample 2000.
    p.Seek(1.5f);
    EXPECT_EQ(p.State(), kPlayerCued);
    EXPECT_FLOAT_EQ(p.Position(), 1.5f);
    p.Play();
    Run(1000);
    p.Seek(0.25f); // while playing: on from there
    EXPECT_EQ(p.State(), kPlayerPlaying);
    Run(1000);
    auto expected = Span(12000, 13000);
    auto second = Span(2000, 3000);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out->Played(), expected);
    // Seeks outside the file are clamped to 0 and to its length.
    p.Seek(-3.0f);
    EXPECT_EQ(p.Position(), 0.0f);
    p.Seek(99.0f);
    EXPECT_FLOAT_EQ(p.Position(), 2.0f);
}

TEST_F(PlayerFixture, TheLoopSectionPlaysLoopCountTimesThenOnToTheEnd) {
    struct Case {
        int count;
        bool enabled;
        int passes; // how often the section [0.5 s, 0.75 s) is heard
    } cases[] = {{2, true, 2}, {1, true, 1}, {3, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // A new card per case, which the factory returns at the next Play, so each case's
        // recording starts empty.
        out = std::make_shared<FakeAudioDevice>(100);
        out->KeepPlayed(true);
        // Stop puts the play head back at 0, as each expected sequence starts at sample 0.
        p.Stop();
        p.LoopStart = 0.5f;
        p.LoopEnd = 0.75f;
        p.LoopCount = c.count;
        p.LoopEnabled = c.enabled;
        p.Play();
        Run(4 * kRate);
        std::vector<float> expected = Span(0, 4000);
        for (int i = 0; i < c.passes; ++i) {
            auto s = Span(4000, 6000);
            expected.insert(expected.end(), s.begin(), s.end());
        }
        auto rest = Span(6000, 16000);
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(out->Played(), expected);
        EXPECT_EQ(p.State(), kPlayerStopped);
    }
}

TEST_F(PlayerFixture, LoopCountZeroLoopsUntilStopped) {
    p.LoopStart = 1.0f;
    p.LoopEnd = 1.25f;
    p.LoopCount = 0;
    p.LoopEnabled = true;
    p.Seek(1.0f);
    p.Play();
    // Ten seconds of card time with a count of 0 must still leave the head inside [1.0, 1.25); the
    // Stop then gives the C.
    Run(10 * kRate);
    EXPECT_EQ(p.State(), kPlayerPlaying);
    EXPECT_GE(p.Position(), 1.0f);
    EXPECT_LT(p.Position(), 1.25f);
    p.Stop();
    EXPECT_EQ(p.State(), kPlayerStopped);
    EXPECT_EQ(events, "SAC");
}

TEST_F(PlayerFixture, DecodesFilesThatAreNotPcm) {
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    audiotest::WriteToneWav(dir / "tone.wav", 2, 44100, 44100);
    e.OpenAudio(dir / "tone.wav");
    e.SaveFormat().SetOggVorbis(44100, 2, 128000, 0, 0, true);
    e.SaveAudio(dir / "tone.ogg", false, filetype::OggVorbis);
    p.OpenFile(dir / "tone.ogg");
    EXPECT_NEAR(p.Length(), 1.0f, 0.05f);
    p.Play();
    Run(22050);
    auto played = out->Played();
    // 22050 frames advanced on a stereo file are 44100 samples, two per frame.
    ASSERT_EQ(played.size(), 2u * 22050);
    float peak = 0;
    for (float x : played) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.3f);
}

TEST_F(PlayerFixture, FailuresAreReportedAndLeaveItSafe) {
    audiotest::WriteBytes(dir / "junk.wav", std::string("RIFF\x04\0\0\0WAVEjunk", 16));
    EXPECT_THROW(p.OpenFile(dir / "junk.wav"), platform::RuntimeError);
    EXPECT_EQ(p.State(), kPlayerEmpty);
    // S and H come from the ramp opened in SetUp, closed before the junk file was tried.
    EXPECT_EQ(events, "SH"); // the earlier file was closed first
    p.Play(); // nothing loaded: nothing happens
    EXPECT_EQ(p.State(), kPlayerEmpty);

    p.OpenFile(dir / "ramp.wav");
    out->FailNextStart("The sound card \"Desk\" could not be opened");
    EXPECT_THROW(p.Play(), platform::RuntimeError);
    EXPECT_NE(p.State(), kPlayerPlaying);
    // After the failed start no A was sent; this Play gives the A, and breaking the card after 800
    // frames gives D, leaves the player cued and keeps the position at 800 / 8000 = 0.1 s.
    p.Play();
    Run(800);
    out->Break();
    Run(800);
    EXPECT_EQ(events, "SHSAD");
    EXPECT_EQ(p.State(), kPlayerCued);
    EXPECT_FLOAT_EQ(p.Position(), 0.1f);
}

// A file without audio opens, but Play says why instead of "playing" and ending at once.
TEST_F(PlayerFixture, PlayingAFileWithoutAudioSaysWhy) {
    const std::string whole = audiotest::WavBytes({file}, kRate, 32, true);
    const std::string cut = "\" holds no audio to play: its header gives 2.0 seconds of audio, but the file ends "
                            "before any of it: it may have been cut short when it was copied or recorded.";
    // Bytes 40 to 43 of the 44-byte header hold the data chunk's size; all ones there and nothing
    // after the header make the streamed case.
    std::string streamed = whole.substr(0, 44);
    streamed.replace(40, 4, "\xff\xff\xff\xff");
    const struct {
        const char* what;
        std::string bytes, why;
    } cases[] = {
        {"an empty data chunk", audiotest::WavBytes({{}}, kRate, 32, true), "\" holds no audio to play: its audio data chunk is empty."},
        {"cut down to its header", whole.substr(0, 44), cut},
        {"cut inside the first frame", whole.substr(0, 47), cut},
        {"a streamed file that stopped before its audio", streamed, "\" holds no audio to play: its audio data chunk is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "header only.wav";
        audiotest::WriteBytes(path, c.bytes);
        p.OpenFile(path);
        EXPECT_EQ(p.State(), kPlayerCued);
        EXPECT_EQ(p.Length(), 0.0f);
        // Cleared after the open, so the checks below see only what Play did: no signal and no
        // device request.
        events.clear();
        card = -1;
        try {
            p.Play();
            ADD_FAILURE() << "it played";
        } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.Number(), platform::err::InputPastEnd);
            EXPECT_EQ(e.Description(), "\"" + path + c.why);
        }
        EXPECT_EQ(p.State(), kPlayerCued);
        EXPECT_EQ(events, "") << "neither started nor ended";
        EXPECT_EQ(card, -1) << "no sound card was opened";
    }
    // The next file plays.
    p.OpenFile(dir / "ramp.wav");
    p.Play();
    EXPECT_EQ(p.State(), kPlayerPlaying);
}

} // namespace
