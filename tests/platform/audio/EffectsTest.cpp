/*
 * Tests the editor's processing effects on short documents that the fixture writes as 32-bit WAV
 * files and opens from a temporary folder. Each test builds sample planes, opens them, picks a
 * range and channels, runs effects and then compares samples, length, selection, progress and
 * event counts. Most cases end with Undo, so each starts again from the opened audio. Select and
 * OnlyChannel act on the opened document's view and channels, so they are called only after Open.
 */
#include "AudioFixtures.h"
#include "support/TestSupport.h"

#include "platform/audio/AudioEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace platform::audio;
using namespace audiotest;

namespace {

class EffectsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"audiofx"};
    AudioEditor ed;
    int audioChanged = 0;
    // The temporary folder is set before the file is opened. The AudioChanged counter is connected
    // only after OpenAudio, so anything the open itself raises is not counted.
    void Open(const std::vector<std::vector<float>>& planes, int rate = 8000) {
        ed.SetTemporaryFolder((dir.path() / "tmp").string());
        WriteBytes(dir / "in.wav", WavBytes(planes, rate, 32, true));
        ed.OpenAudio(dir / "in.wav");
        ed.AudioChanged.Connect([&] { ++audioChanged; });
    }
    void Select(std::int64_t a, std::int64_t b) {
        ed.View().SetSelectionShown(true);
        ed.View().SetSelectionStart(a);
        ed.View().SetSelectionEnd(b);
    }
    // Channels are numbered from 1 here, while Channel(ed, i) counts from 0. SetSelected takes no
    // index and acts on the current channel, so each channel is made current first. Passing 0
    // leaves every channel unselected, and the last channel stays current.
    void OnlyChannel(int c) {
        for (int k = 1; k <= ed.Channels().Count(); ++k) {
            ed.Channels().SetCurrent(k);
            ed.Channels().SetSelected(k == c);
        }
    }
};

} // namespace

// With only channel 1 selected and samples 4000 to 12000 chosen out of 16000, each effect may
// change just that stretch of the left channel.
TEST_F(EffectsTest, EveryEffectTouchesOnlyTheSelectedChannelAndUndoes) {
    Open(TonePlanes(2, 16000, 8000));
    const auto left = Channel(ed, 0), right = Channel(ed, 1);
    struct Case {
        const char* name;
        std::function<void(AudioEditor::ProcessingObject&)> run;
    } cases[] = {
        {"erase", [](auto& p) { p.Erase(); }},
        {"reverse", [](auto& p) { p.Reverse(); }},
        {"amplify", [](auto& p) { p.Amplify(150); }},
        {"normalise", [](auto& p) { p.Normalise(90, true); }},
        {"fade", [](auto& p) { p.Fade(100, 0); }},
    };
    // Every case ends with Undo, so the next one runs on the opened audio and CanUndo state does
    // not build up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnlyChannel(1);
        Select(4000, 12000);
        int before = audioChanged;
        c.run(ed.Processing());
        EXPECT_EQ(audioChanged, before + 1);
        EXPECT_EQ(ed.Length(), 16000);
        EXPECT_EQ(Channel(ed, 1), right);
        auto now = Channel(ed, 0);
        EXPECT_NE(now, left);
        // The 4000 samples before the selection must come through every effect unchanged.
        EXPECT_EQ(std::vector<float>(now.begin(), now.begin() + 4000), std::vector<float>(left.begin(), left.begin() + 4000));
        ed.Undo();
        EXPECT_EQ(Channel(ed, 0), left);
        ed.Redo();
        EXPECT_NE(Channel(ed, 0), left);
        ed.Undo();
    }
}

// x peaks at 0.3 (a 0.1 offset plus a 0.2 sine) and y peaks at 0.4, which gives the normalise
// cases known gains.
TEST_F(EffectsTest, LevelEffectsGiveTheirLevels) {
    std::vector<float> x(8000), y(8000);
    for (int i = 0; i < 8000; ++i) {
        x[static_cast<std::size_t>(i)] = 0.1f + 0.2f * static_cast<float>(std::sin(i * 0.05)); // DC 0.1
        y[static_cast<std::size_t>(i)] = 0.4f * static_cast<float>(std::sin(i * 0.07));
    }
    Open({x, y});
    // Nothing selected: the whole document.
    ed.Processing().Amplify(50);
    // With nothing selected, 50 % halves every sample of the whole document, including the second
    // channel.
    EXPECT_NEAR(Channel(ed, 1, 100, 1)[0], 0.5f * y[100], 1e-6);
    ed.Undo();
    ed.Processing().Normalise(100, false);
    // One gain for both channels keeps their balance: the louder one reaches full scale.
    EXPECT_NEAR(ed.ChannelStats(1, 0, 8000).Peak(), 1.0, 1e-4);
    // y's peak of 0.4 needs a gain of 2.5 to reach 1.0, and the same gain takes x's maximum from
    // 0.3 to 0.75.
    EXPECT_NEAR(ed.ChannelStats(0, 0, 8000).max, 0.3 * 2.5, 1e-4);
    ed.Undo();
    // With the offset removed, x peaks at 0.2 and y at 0.4, so reaching 50 % scales both by 1.25
    // and leaves y at 0.5.
    ed.Processing().Normalise(50, true);
    Stats s = ed.ChannelStats(0, 0, 8000);
    EXPECT_NEAR(s.sum / static_cast<double>(s.count), 0.0, 1e-4);
    EXPECT_NEAR(std::max(ed.ChannelStats(0, 0, 8000).Peak(), ed.ChannelStats(1, 0, 8000).Peak()), 0.5, 1e-3);
    ed.Undo();
    // Amplify stops at full scale while the transform option is on, and clips when it is off.
    ed.Processing().SetTransformOption(true);
    // 1000 % is ten times, so y's peak of 0.4 would become 4.0. With the option on, it is held at
    // 1.0.
    ed.Processing().Amplify(1000);
    EXPECT_NEAR(ed.ChannelStats(1, 0, 8000).Peak(), 1.0, 1e-3);
    ed.Undo();
    ed.Processing().SetTransformOption(false);
    ed.Processing().Amplify(1000);
    // With the option off, the samples are stored above full scale: 0.4 times 10 is 4.0.
    EXPECT_NEAR(ed.ChannelStats(1, 0, 8000).Peak(), 4.0, 1e-2);
    ed.Undo();
    // A fade from 0 to 100 % over the whole 8000 samples scales sample i by i/7999. Sample 0
    // becomes 0, sample 4000 is scaled by 4000/7999 and the last sample is unchanged.
    ed.Processing().Fade(0, 100);
    EXPECT_EQ(Channel(ed, 1, 0, 1)[0], 0.0f);
    EXPECT_NEAR(Channel(ed, 1, 4000, 1)[0], y[4000] * 4000.0f / 7999.0f, 1e-5);
    EXPECT_NEAR(Channel(ed, 1, 7999, 1)[0], y[7999], 1e-6);
    ed.Undo();
    ed.Processing().Reverse();
    EXPECT_EQ(Channel(ed, 0), std::vector<float>(x.rbegin(), x.rend()));
    Select(1001, 6003); // an odd stretch inside: reversed again, within the reversed audio
    ed.Processing().Reverse();
    auto twice = Channel(ed, 0);
    std::vector<float> expect(x.rbegin(), x.rend());
    // The second reverse covers positions 1001 to 6002 of the already reversed audio.
    std::reverse(expect.begin() + 1001, expect.begin() + 6003);
    EXPECT_EQ(twice, expect);
}

TEST_F(EffectsTest, SilenceIsInsertedErasedAndDeleted) {
    // Sound lies at samples 0 to 3999 and 12000 to 15999. The 8000 samples between them, one
    // second at 8000 Hz, are silent.
    std::vector<float> x(16000, 0.0f);
    for (int i = 0; i < 16000; ++i)
        if (i < 4000 || i >= 12000) x[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(std::sin(i * 0.3));
    Open({x, x});
    // 1 s of silence (8000 samples) in the middle; keep 100 ms after the sound (release)
    // and 50 ms before it (attack): 8000 - 800 - 400 removed.
    ed.Processing().DeleteSilence(-60, 50, 100);
    EXPECT_EQ(ed.Length(), 16000 - 6800);
    ed.Undo();
    // Insert silence goes in at the selection's start and keeps all of the audio.
    Select(1000, 13000);
    // 250 ms at 8000 Hz is 2000 samples. They go in at sample 1000, and the selection then covers
    // exactly the inserted silence, 1000 to 3000.
    ed.Processing().InsertSilence(250);
    EXPECT_EQ(ed.Length(), 16000 + 2000);
    EXPECT_EQ(Channel(ed, 0, 1000, 2000), std::vector<float>(2000, 0.0f));
    // Everything from sample 1000 onward moves back by 2000 samples, so nothing past the
    // selection's end is lost.
    EXPECT_EQ(Channel(ed, 0, 3000, 15000), std::vector<float>(x.begin() + 1000, x.end()));
    EXPECT_EQ(ed.View().SelectionStart(), 1000);
    EXPECT_EQ(ed.View().SelectionEnd(), 3000);
    ed.Undo();
    ed.View().SetSelectionShown(false);
    ed.View().SetPosition(500);
    // With no selection shown, the silence goes in at the play position: 125 ms, or 1000 samples,
    // at sample 500.
    ed.Processing().InsertSilence(125);
    EXPECT_EQ(Channel(ed, 1, 0, 500), std::vector<float>(x.begin(), x.begin() + 500));
    EXPECT_EQ(Channel(ed, 1, 500, 1000), std::vector<float>(1000, 0.0f));
    EXPECT_EQ(ed.Length(), 17000);
    ed.Undo();
    Select(10, 20);
    // Erase zeroes samples 10 to 19 without changing the length. Sample 20, 0.5 sin(6), stays
    // non-zero.
    ed.Processing().Erase();
    EXPECT_EQ(Channel(ed, 1, 10, 10), std::vector<float>(10, 0.0f));
    EXPECT_NE(Channel(ed, 1, 20, 1)[0], 0.0f);
}

TEST_F(EffectsTest, TimeStretchKeepsPitchAndSpeedChangeDoesNot) {
    const int rate = 44100;
    Open(TonePlanes(2, rate * 2, rate), rate);
    // 200 % halves the two-second tone to 44100 samples, and the mid-section still measures 440
    // Hz.
    ed.Processing().TimeStretch(200); // twice as fast: half the length
    EXPECT_EQ(ed.Length(), rate);
    auto mid = Channel(ed, 0, rate / 4, rate / 2);
    EXPECT_NEAR(Frequency(mid, rate), 440, 10);
    ed.Undo();
    Select(0, rate);
    // The first second, 44100 samples, becomes 88200, so the total is 3 × 44100. Channel 2's 880
    // Hz drops to 440 Hz, and the selection end follows to 2 × rate.
    ed.Processing().ChangeSpeed(50); // the first second at half speed: twice as long, an octave down
    EXPECT_EQ(ed.Length(), rate * 3);
    auto slow = Channel(ed, 1, rate / 2, rate);
    EXPECT_NEAR(Frequency(slow, rate), 440, 10); // channel 2 was 880 Hz
    EXPECT_EQ(ed.View().SelectionEnd(), 2 * rate);
}

// Any shortening is reached, in as many passes as it takes: the exact length, the tone at its
// pitch through the stretch and raised by the speed change, sound to the end, and one run of
// progress from 0 to 100 over all the passes.
TEST_F(EffectsTest, StretchAndSpeedChangeReachAnyShortening) {
    const int rate = 44100;
    // Sixty seconds of a 100 Hz tone at half scale.
    std::vector<float> tone(static_cast<std::size_t>(60 * rate));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 100.0 * static_cast<double>(i) / rate));
    Open({tone}, rate);
    std::vector<int> progress;
    ed.Progress.Connect([&](int p) { progress.push_back(p); });
    struct Case {
        const char* what;
        double seconds; // selected from the start
        float ratio;
        bool speed;
        double hz; // heard afterwards; 0: above the top of the band
    } cases[] = {
        {"10 s stretched to a fortieth", 10, 4000, false, 100},
        {"10 s at forty times the speed", 10, 4000, true, 4000},
        {"60 s stretched to 0.1 s", 60, 60000, false, 100},
        {"60 s at six hundred times the speed", 60, 60000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        progress.clear();
        const auto selected = static_cast<std::int64_t>(c.seconds * rate);
        Select(0, selected);
        if (c.speed) ed.Processing().ChangeSpeed(c.ratio);
        else ed.Processing().TimeStretch(c.ratio);
        // The expected new length is selected × 100 / ratio. Ten seconds at 4000 % is 441000 × 100
        // / 4000 = 11025 samples, and 60 s at 60000 % gives 4410.
        const std::int64_t n = std::llround(static_cast<double>(selected) * 100 / c.ratio);
        ASSERT_EQ(ed.Length(), 60 * rate - selected + n);
        EXPECT_EQ(ed.View().SelectionEnd(), n);
        const auto out = Channel(ed, 0, 0, n);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v) && std::abs(v) <= 1; }));
        // At six hundred times the speed, 100 Hz becomes 60 kHz, above the 22050 Hz limit at this
        // rate. That is why its hz is 0 and the pitch and level checks are skipped.
        if (c.hz > 0) {
            EXPECT_NEAR(Frequency(out, rate), c.hz, c.hz * 0.05);
            // Each tenth of the result must still peak above 0.35 against the tone's 0.5, which
            // shows sound runs to the end.
            for (int tenth = 0; tenth < 10; ++tenth) {
                const auto part = Channel(ed, 0, n * tenth / 10, n / 10);
                const float peak = std::abs(*std::max_element(part.begin(), part.end(),
                                                              [](float a, float b) { return std::abs(a) < std::abs(b); }));
                EXPECT_GT(peak, 0.35f) << "tenth " << tenth;
            }
        }
        ASSERT_FALSE(progress.empty());
        // Progress from all passes forms one rising run that ends at 100.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 100);
        ed.Undo();
    }
}

// A stretch has no holes: at every ratio, of a short selection, one in the middle, one that
// ends the item and the whole item, every 10 ms of the stretched tone (and the audio around
// it) is the tone at its level, and the length is exact.
TEST_F(EffectsTest, StretchIsWholeToItsLastFrame) {
    const int rate = 44100;
    // win is 441 samples, 10 ms at 44.1 kHz.
    const std::int64_t len = 4LL * rate, win = rate / 100;
    std::vector<float> tone(static_cast<std::size_t>(len));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    Open({tone, tone}, rate);
    struct Range {
        const char* what;
        std::int64_t a, b; // b 0: nothing selected, the whole item
    } ranges[] = {{"0.1 s", rate, rate + rate / 10},
                  {"0.1 s ending the item", len - rate / 10, len},
                  {"mid-item", rate, 5 * rate / 2},
                  {"to the item's end", 3 * rate, len},
                  {"whole item", 0, 0}};
    for (const float ratio : {25.0f, 50.0f, 80.0f, 200.0f, 400.0f})
        for (const auto& r : ranges) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(ratio) + " %");
            if (r.b > 0) Select(r.a, r.b);
            else ed.View().SetSelectionShown(false);
            const std::int64_t b = r.b > 0 ? r.b : len;
            // For example, a 0.1 s selection of 4410 samples at 25 % becomes llround(4410 × 100 /
            // 25) = 17640 samples.
            const std::int64_t n = std::llround(static_cast<double>(b - r.a) * 100 / ratio);
            ed.Processing().TimeStretch(ratio);
            ASSERT_EQ(ed.Length(), len - (b - r.a) + n);
            for (int c = 0; c < 2; ++c) {
                const auto x = Channel(ed, c);
                double low = 1;
                // The windows run from 10 ms before the selection to 10 ms past the stretched end,
                // clamped to the document. The joins on both sides are checked along with the
                // stretch.
                for (std::int64_t w = std::max<std::int64_t>(0, r.a - win); w + win <= std::min(ed.Length(), r.a + n + win);
                     w += win) {
                    double sum = 0;
                    for (std::int64_t i = w; i < w + win; ++i) sum += double(x[std::size_t(i)]) * x[std::size_t(i)];
                    low = std::min(low, std::sqrt(sum / double(win)));
                }
                // The tone's RMS is 0.5/√2 ≈ 0.354, so the bound of about 0.177 is half of it, -6
                // dB.
                EXPECT_GT(low, 0.5 * 0.5 / std::sqrt(2.0)) << "channel " << c << ": a hole in the stretch"; // -6 dB
            }
            ed.Undo();
            ASSERT_EQ(ed.Length(), len);
        }
}

TEST_F(EffectsTest, EditsThatChangeTheLengthUndoAndRedoExactly) {
    std::vector<float> x(16000, 0.0f);
    for (int i = 0; i < 16000; ++i)
        if (i < 5000 || i >= 11000) x[static_cast<std::size_t>(i)] = 0.4f * static_cast<float>(std::sin(i * 0.2));
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = -0.5f * x[i];
    Open({x, y});
    // The file to insert differs from the document in rate and sample width: 3000 frames at 22050
    // Hz, 16-bit.
    WriteBytes(dir / "ins.wav", WavBytes(TonePlanes(2, 3000, 22050), 22050, 16));
    struct Case {
        const char* name;
        std::function<void(AudioEditor&)> run;
    } cases[] = {
        {"insert silence", [](AudioEditor& e) { e.Processing().InsertSilence(100); }},
        {"delete silence", [](AudioEditor& e) { e.Processing().DeleteSilence(-50, 10, 10); }},
        {"time stretch", [](AudioEditor& e) { e.Processing().TimeStretch(80); }},
        {"change speed", [](AudioEditor& e) { e.Processing().ChangeSpeed(125); }},
        {"cut", [](AudioEditor& e) { e.Cut(); }},
        {"paste", [](AudioEditor& e) { e.Paste(); }},
        {"mix paste", [](AudioEditor& e) { e.MixPaste(50, 100); }},
        {"insert file", [this](AudioEditor& e) { e.InsertFile(dir / "ins.wav"); }},
        {"mix insert file", [this](AudioEditor& e) { e.MixInsertFile(100, dir / "ins.wav", 100); }},
    };
    // Copying samples 1000 to 3000 fills the clipboard that the paste and mix paste cases use.
    Select(1000, 3000);
    ed.Copy();
    int states = 0, busy = 0;
    ed.Progress.Connect([&](int) {
        ++states;
        busy += ed.State() == kStateBusy;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(4000, 12000);
        const auto before0 = Channel(ed, 0), before1 = Channel(ed, 1);
        c.run(ed);
        EXPECT_EQ(states, busy); // busy whenever it reports progress
        const auto after0 = Channel(ed, 0), after1 = Channel(ed, 1);
        EXPECT_NE(after0, before0);
        EXPECT_EQ(after0.size(), after1.size());
        ed.Undo();
        EXPECT_EQ(Channel(ed, 0), before0);
        EXPECT_EQ(Channel(ed, 1), before1);
        ed.Redo();
        EXPECT_EQ(Channel(ed, 0), after0);
        EXPECT_EQ(Channel(ed, 1), after1);
        ed.Undo();
        // After the final Undo the editor must be idle again, so the next case starts from an idle
        // editor.
        EXPECT_EQ(ed.State(), kStateIdle);
    }
}

TEST_F(EffectsTest, AnEffectWithNothingToDoStillEndsWithTheAudioChangedEvent) {
    std::vector<float> loud(8000);
    for (int i = 0; i < 8000; ++i) loud[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(std::sin(i * 0.3));
    Open({loud, loud});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void(AudioEditor::ProcessingObject&)> run;
    } cases[] = {
        {"erase with nothing selected", [this] { ed.View().SetSelectionShown(false); }, [](auto& p) { p.Erase(); }},
        {"reverse with no channel selected", [this] { OnlyChannel(0); }, [](auto& p) { p.Reverse(); }},
        {"amplify with no channel selected", [this] { OnlyChannel(0); }, [](auto& p) { p.Amplify(50); }},
        {"normalise with no channel selected", [this] { OnlyChannel(0); }, [](auto& p) { p.Normalise(90, false); }},
        {"fade with no channel selected", [this] { OnlyChannel(0); }, [](auto& p) { p.Fade(0, 100); }},
        {"delete silence where there is none", [] {}, [](auto& p) { p.DeleteSilence(-60, 10, 10); }},
        {"no silence to insert", [] {}, [](auto& p) { p.InsertSilence(0); }},
        {"stretch by nothing", [] {}, [](auto& p) { p.TimeStretch(0); }},
    };
    const auto before = Channel(ed, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both channels are selected and channel 2 is current before arrange narrows the case
        // down.
        OnlyChannel(1);
        ed.Channels().SetCurrent(2);
        ed.Channels().SetSelected(true);
        c.arrange();
        const int events = audioChanged;
        c.run(ed.Processing());
        EXPECT_EQ(audioChanged, events + 1);
        // A no-op must still raise AudioChanged exactly once but leave no undo step. Since nothing
        // is undone between cases, this also shows that no earlier case recorded one.
        EXPECT_FALSE(ed.CanUndo());
        EXPECT_EQ(Channel(ed, 0), before);
    }
}
