// Playing and recording through a real sound server: a private PulseAudio with null sinks,
// reached as a user's program reaches it, through the server's own client library. What
// the sink played is taken from its monitor and compared with the item sample by sample, and
// the server's own count of frames played is the clock the positions are held against.
//
// A stream the computer was too busy to feed in time gets silence put in by the server; a run
// that shows only that is tried again, and reported.
#include "AudioFixtures.h"
#include "SlowShare.h"

#include "platform/audio/AudioEditor.h"
#include "platform/audio/LumoPlayer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/Transport.h"
#include "platform/base/Error.h"
#include "platform/component/Object.h"
#include "platform/devices/Devices.h"
#include "platform/devices/ServerDevices.h"
#include "rozuzezer/core/WaveDevices.h"
#include "rozuzezer/core/cAudioSettings.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <chrono>
#include <ostream>
#include <sstream>
#include <thread>

using namespace platform::audio;
using namespace soundtest;
using Clock = std::chrono::steady_clock;
using testsupport::TempDir;

namespace {

constexpr int kRate = kServerRate;
constexpr int kAttempts = 10;

double Ms(std::int64_t frames) { return static_cast<double>(frames) * 1000.0 / kRate; }

// The first and last frames that are not silence.
std::pair<std::int64_t, std::int64_t> Audible(const std::vector<float>& interleaved) {
    const auto frames = static_cast<std::int64_t>(interleaved.size() / 2);
    auto silent = [&](std::int64_t i) { return interleaved[2 * i] == 0 && interleaved[2 * i + 1] == 0; };
    std::int64_t first = 0, last = frames - 1;
    while (first < frames && silent(first)) ++first;
    while (last > first && silent(last)) --last;
    return {first, last};
}

// The real sound card, watched: how far the server had played when the stream was stopped.
class WatchedCard final : public AudioDevice, public ListenerClock {
public:
    WatchedCard(DeviceDirection d, int card, const MonitorRecorder* const& monitor)
        : card_(std::make_shared<SoundDevice>(d, card)), monitor_(monitor) {}
    bool Start(int rate, int channels, std::function<std::int64_t(float*, std::int64_t)> pull,
               std::function<void(const float*, std::int64_t)> push) override {
        stopped_ = false;
        return card_->Start(rate, channels, std::move(pull), std::move(push));
    }
    void Stop() override {
        if (!stopped_ && monitor_) playedAtStop = monitor_->PlayedFrames();
        stopped_ = true;
        card_->Stop();
    }
    bool Running() const override { return card_->Running(); }
    std::int64_t FramesHeard() const override { return card_->FramesHeard(); }
    std::string Failure() const override { return card_->Failure(); }
    std::int64_t playedAtStop = -1;

private:
    std::shared_ptr<SoundDevice> card_;
    const MonitorRecorder* const& monitor_;
    bool stopped_ = true;
};

class SoundServerTest : public ::testing::Test {
protected:
    TempDir dir{"sound"};
    std::unique_ptr<SoundServer> server;
    const MonitorRecorder* watching = nullptr; // the cards made while it is set are watched
    std::shared_ptr<WatchedCard> lastCard;
    ScopedDeviceFactory factory{[this](DeviceDirection d, int card) -> std::shared_ptr<AudioDevice> {
        lastCard = std::make_shared<WatchedCard>(d, card, watching);
        return lastCard;
    }};

    void SetUp() override {
        server = std::make_unique<SoundServer>();
        if (const std::string why = server->WhyNotReached(); !why.empty()) GTEST_SKIP() << why;
    }

    // A 16-bit WAV, as carts are, of the tone and the sweep; mono takes the tone only.
    std::string SignalFile(const std::string& name, double seconds, int channels = 2) {
        auto planes = ToneAndSweep(std::llround(seconds * kRate));
        planes.resize(static_cast<std::size_t>(channels));
        const std::string path = dir / name;
        audiotest::WriteBytes(path, audiotest::WavBytes(planes, kRate, 16));
        return path;
    }

    // The component and the player, both with the file at `path`.
    void OpenInBoth(AudioEditor& e, LumoPlayer& p, const std::string& path) {
        e.SetTemporaryFolder(dir.path().string());
        e.OpenAudio(path);
        p.SetTemporaryFolder(dir.path().string());
        p.OpenFile(path);
    }

    // Starts a stream with the server holding `ms` of it (0: the server's default).
    static void WithServerLatency(int ms, const std::function<void()>& start) {
        std::optional<testsupport::ScopedEnv> latency;
        if (ms > 0) latency.emplace("PULSE_LATENCY_MSEC", std::to_string(ms)); // read as the stream connects
        start();
    }

    // Runs `attempt` with the sink's monitor recorded until a run had no silence put in,
    // kAttempts at most; the last run is taken as it is. `attempt` plays, then judges what
    // came, given whether it is the last try, and answers whether it is done.
    void WithMonitor(const std::function<bool(MonitorRecorder&, bool last)>& attempt,
                     const std::string& sink = "lumo_out") {
        for (int i = 1; i <= kAttempts; ++i) {
            MonitorRecorder monitor(*server, sink);
            ASSERT_EQ(monitor.Error(), "");
            watching = &monitor;
            const bool done = attempt(monitor, i == kAttempts);
            watching = nullptr;
            if (done || HasFailure()) return;
        }
    }
    static bool Retry(const SignalMatch& m, bool last) {
        if (last || m.Exact() || !m.ranDry) return false;
        std::printf("%s; once more\n", m.Describe().c_str());
        return true;
    }

    // Plays through `play` (which starts playing, waits for the end and calls `notice` from
    // the back end's stopped notice) and checks what the sink played: `expected` whole and
    // exact with only silence around it, the stream stopped and the notice raised once the
    // server had played the last frame, and not long after.
    void PlayAndCheck(const std::vector<float>& expected, const std::function<void(const std::function<void()>&)>& play,
                      const std::string& sink = "lumo_out") {
        WithMonitor([&](MonitorRecorder& monitor, bool last) {
            std::int64_t playedAtNotice = -1;
            play([&] { playedAtNotice = monitor.PlayedFrames(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            monitor.Stop();
            const auto heard = monitor.Samples();
            const SignalMatch m = FindSignal(heard, expected);
            if (HasFailure() || Retry(m, last)) return HasFailure();
            EXPECT_TRUE(m.Exact()) << m.Describe();
            const auto [first, final] = Audible(heard);
            const auto [expFirst, expFinal] = Audible(expected);
            EXPECT_EQ(first, m.offset + expFirst) << "something before the start";
            EXPECT_EQ(final, m.offset + expFinal) << "something after the end";
            const double stop = Ms(lastCard->playedAtStop - (m.offset + m.frames));
            const double notice = Ms(playedAtNotice - (m.offset + m.frames));
            std::printf("the stream stopped %.1f ms and the stopped notice came %.1f ms after the end was played\n",
                        stop, notice);
            EXPECT_GE(stop, 0.0) << "the stream was stopped before its end was played";
            EXPECT_GE(notice, 0.0) << "the notice came before the end was played";
            EXPECT_LT(notice, 500.0) << "the notice came long after the end was played";
            return true;
        }, sink);
    }

    // The component and the player play on sound card `card` at once until `takeAway` takes
    // it from them: both stop within two seconds as on a failed card, the player cued where it
    // was.
    void BothStopWhenTheCardGoes(AudioEditor& e, LumoPlayer& p, int card, const std::function<void()>& takeAway) {
        OpenInBoth(e, p, SignalFile("signal.wav", 5.0));
        e.SetPlaybackDevice(card);
        p.SetOutputDevice(card);
        int stopped = 0;
        std::string events;
        e.Stopped.Connect([&] { ++stopped; });
        p.PlayerEventC.Connect([&] { events += "C"; });
        p.PlayerEventD.Connect([&] { events += "D"; });
        e.Play(1);
        p.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        e.Pump();
        p.Pump();
        ASSERT_EQ(e.State(), kStatePlaying);
        ASSERT_EQ(p.State(), kPlayerPlaying);
        takeAway();
        const auto t0 = Clock::now();
        ASSERT_TRUE(PumpUntil(
            [&] {
                e.Pump();
                p.Pump();
            },
            [&] { return stopped > 0 && !events.empty(); }, 5));
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 2.0);
        EXPECT_EQ(e.State(), kStateIdle);
        EXPECT_EQ(events, "D") << "the player's notice of a failed card";
        EXPECT_EQ(p.State(), kPlayerCued);
        EXPECT_GT(p.Position(), 0.3f) << "cued where it was";
    }

    // Pumps as the window's timer does until `done`, at most `seconds`; false when it timed out.
    template <typename Pump, typename Done>
    static bool PumpUntil(Pump pump, Done done, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            pump();
        }
        return true;
    }
};

// ---- every sample, through the component and the player

struct PlayCase {
    const char* name;
    int channels;
    double seconds;
    double selFrom, selTo; // seconds; equal: no selection, play from selFrom to the end
    int latencyMs;
};
void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class ComponentPlays : public SoundServerTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(ComponentPlays, EverySampleReachesTheSinkAndTheStopComesWhenTheLastWasHeard) {
    const PlayCase c = GetParam();
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", c.seconds, c.channels));
    const bool selection = c.selFrom != c.selTo;
    const std::int64_t from = std::llround(c.selFrom * kRate);
    const std::int64_t to = selection ? std::llround(c.selTo * kRate) : e.Length();
    int stopped = 0;
    std::function<void()> notice;
    e.Stopped.Connect([&] {
        ++stopped;
        notice();
    });
    PlayAndCheck(audiotest::StereoSamples(e, from, to), [&](const std::function<void()>& onStopped) {
        e.View().SetSelectionShown(selection);
        e.View().SetSelectionStart(from);
        e.View().SetSelectionEnd(selection ? to : from);
        e.View().SetPosition(from);
        stopped = 0;
        notice = onStopped;
        WithServerLatency(c.latencyMs, [&] { e.Play(1); });
        EXPECT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return stopped > 0; }, c.seconds + 10));
        EXPECT_EQ(stopped, 1);
        EXPECT_EQ(e.State(), kStateIdle);
        EXPECT_EQ(e.View().Position(), to) << "the position shows the end of what was played";
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ComponentPlays,
                         ::testing::Values(PlayCase{"WholeStereoItem", 2, 3.0, 0, 0, 0},
                                           PlayCase{"WholeItemLargeLatency", 2, 3.0, 0, 0, 200},
                                           PlayCase{"MonoFromTheCursor", 1, 2.0, 0.5, 0.5, 0},
                                           PlayCase{"Selection", 2, 3.0, 0.75, 2.25, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SoundServerTest, ThePlayerPlaysEverySampleAndStopsWhenTheLastWasHeard) {
    const std::string path = SignalFile("signal.wav", 2.5);
    AudioEditor file;
    file.SetTemporaryFolder(dir.path().string());
    file.OpenAudio(path);
    LumoPlayer p;
    p.SetTemporaryFolder(dir.path().string());
    p.OpenFile(path);
    std::string events;
    std::function<void()> notice;
    p.PlayerEventC.Connect([&] {
        events += "C";
        notice();
    });
    p.PlayerEventD.Connect([&] { events += "D"; });
    PlayAndCheck(audiotest::StereoSamples(file, 0, file.Length()), [&](const std::function<void()>& onStopped) {
        events.clear();
        notice = onStopped;
        p.Play();
        EXPECT_TRUE(PumpUntil([&] { p.Pump(); }, [&] { return !events.empty(); }, 12));
        EXPECT_EQ(events, "C");
        EXPECT_EQ(p.State(), kPlayerStopped);
    });
}

// Stop and Pause by the user do not wait for what the server holds: nothing is played after
// them, and the position kept is the one heard.
TEST_F(SoundServerTest, StopAndPauseStopAtOnce) {
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", 3.0));
    const auto expected = audiotest::StereoSamples(e, 0, e.Length());
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "pause" : "stop");
        MonitorRecorder monitor(*server, "lumo_out");
        ASSERT_EQ(monitor.Error(), "");
        e.View().SetPosition(0);
        WithServerLatency(200, [&] { e.Play(1); });
        ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return e.View().Position() > kRate; }, 10));
        const std::int64_t played = monitor.PlayedFrames();
        if (pause) e.Pause();
        else e.Stop();
        const std::int64_t kept = e.View().Position();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        monitor.Stop();
        if (pause) e.Stop();
        const auto heard = monitor.Samples();
        const SignalMatch m = FindSignal(heard, expected);
        ASSERT_TRUE(m.found) << m.Describe();
        const std::int64_t stoppedAt = m.SignalFrameAt(played);
        ASSERT_GT(stoppedAt, 0) << m.Describe();
        std::printf("played on for %.1f ms after the stop; kept %.1f ms from what was heard\n",
                    Ms(Audible(heard).second - played), Ms(kept - stoppedAt));
        EXPECT_LT(Ms(Audible(heard).second - played), 30.0) << "played on after the stop";
        EXPECT_LT(std::abs(Ms(kept - stoppedAt)), 20.0);
    }
}

// ---- the position is what is heard

struct PositionCase {
    const char* name;
    bool player;
    int latencyMs; // what the server holds of the stream; 0: its default
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PositionHeard : public SoundServerTest, public ::testing::WithParamInterface<PositionCase> {};

// While playing, the position given is the frame the server is playing at that moment,
// within 20 ms, however much it holds in between.
TEST_P(PositionHeard, WithinTwentyMillisecondsOfWhatTheServerPlays) {
    const PositionCase c = GetParam();
    const std::string path = SignalFile("signal.wav", 3.0);
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(path);
    const auto expected = audiotest::StereoSamples(e, 0, e.Length());
    LumoPlayer p;
    p.SetTemporaryFolder(dir.path().string());
    if (c.player) p.OpenFile(path);
    auto playing = [&] { return c.player ? p.State() == kPlayerPlaying : e.State() == kStatePlaying; };

    WithMonitor([&](MonitorRecorder& monitor, bool last) {
        e.View().SetPosition(0);
        WithServerLatency(c.latencyMs, [&] {
            if (c.player) p.Play();
            else e.Play(1);
        });
        // The position given, and the server's count of frames played then: taken before and
        // after, a reading the computer interrupted left out.
        std::vector<std::pair<std::int64_t, std::int64_t>> said;
        while (playing() && said.size() < 2000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            const std::int64_t before = monitor.PlayedFrames();
            std::int64_t at;
            if (c.player) {
                p.Pump();
                at = std::llround(p.Position() * kRate);
            } else {
                e.Pump();
                at = e.View().Position();
            }
            const std::int64_t after = monitor.PlayedFrames();
            if (playing() && before >= 0 && after - before < kRate / 500) said.emplace_back(at, (before + after) / 2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        monitor.Stop();
        const SignalMatch m = FindSignal(monitor.Samples(), expected);
        if (Retry(m, last)) return false;
        EXPECT_TRUE(m.Exact() || m.ranDry) << m.Describe();

        std::vector<double> errors = PositionErrorsMs(said, m);
        EXPECT_GT(errors.size(), 100u);
        if (errors.empty()) return true;
        std::sort(errors.begin(), errors.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        const double median = errors[errors.size() / 2], worst = errors.back();
        std::printf("position error: median %.1f ms, worst %.1f ms over %zu readings\n", median, worst, errors.size());
        EXPECT_LE(std::fabs(worst), 20.0) << "median " << median << " ms";
        return true;
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionHeard,
                         ::testing::Values(PositionCase{"ComponentDefaultLatency", false, 0},
                                           PositionCase{"ComponentLargeLatency", false, 200},
                                           PositionCase{"PlayerDefaultLatency", true, 0},
                                           PositionCase{"PlayerLargeLatency", true, 200}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- recording

// The place of a device in a list by its name; -1 when it is not there.
int PlaceOf(const std::vector<platform::devices::DeviceCaps>& devices, const std::string& name) {
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name) return static_cast<int>(i);
    return -1;
}

struct RecordCase {
    const char* name;
    const char* source;    // the device chosen, by its name in the list; empty: the default (0)
    const char* fed;       // the sink whose monitor that is, fed the signal
    const char* elsewhere; // a sink fed something else meanwhile; empty: none
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class Recording : public SoundServerTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Recording, TakesDownExactlyWhatWasPlayedIntoTheSource) {
    const RecordCase c = GetParam();
    int card = 0;
    if (*c.source) {
        card = PlaceOf(platform::devices::Devices().inputs, c.source) + 1;
        ASSERT_GE(card, 1) << c.source << " is not listed";
    }
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("before.wav", 0.5));
    e.SetRecordingDevice(card);
    const std::int64_t before = e.Length();
    const auto signal = Interleave(ToneAndSweep(2 * kRate));
    // The same signal with its channels the other way round: what the other source hears.
    auto planes = ToneAndSweep(4 * kRate);
    std::swap(planes[0], planes[1]);
    const auto other = Interleave(planes);
    for (int i = 1; i <= kAttempts; ++i) {
        SignalSource source(*server, c.fed);
        ASSERT_EQ(source.Error(), "");
        std::optional<SignalSource> noise;
        if (*c.elsewhere) {
            noise.emplace(*server, c.elsewhere);
            ASSERT_EQ(noise->Error(), "");
            noise->Play(other);
        }
        e.View().SetPosition(before);
        e.Record(2);
        ASSERT_EQ(e.State(), kStateRecording);
        auto pumpFor = [&](std::int64_t frames) {
            const std::int64_t from = e.View().Position();
            return PumpUntil([&] { e.Pump(); }, [&] { return e.View().Position() > from + frames; }, 10);
        };
        EXPECT_TRUE(pumpFor(kRate / 4));
        source.Play(signal);
        EXPECT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return source.Done(); }, 10));
        EXPECT_TRUE(pumpFor(kRate / 2));
        e.Stop();
        ASSERT_EQ(e.State(), kStateIdle);
        const SignalMatch m = FindSignal(audiotest::StereoSamples(e, before, e.Length()), signal);
        if (Retry(m, i == kAttempts)) {
            e.Undo();
            continue;
        }
        EXPECT_TRUE(m.Exact()) << m.Describe();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Recording,
                         ::testing::Values(RecordCase{"TheDefaultSource", "", "lumo_in", ""},
                                           RecordCase{"AChosenMonitor", "Monitor of On Air Deck", "OnAirDeck",
                                                      "lumo_in"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the server's sinks and sources are the devices

TEST_F(SoundServerTest, TheDevicesAreTheServersSinksAndSourcesUnderTheirDescriptions) {
    using namespace rozuzezer::MultimediaAPI;
    const auto list = platform::devices::Devices();
    std::vector<std::string> outputs, sinks;
    for (const auto& d : list.outputs) {
        outputs.push_back(d.name);
        EXPECT_EQ(d.formats, 0xCCCu) << d.name << ": every 16-bit format, which the server converts";
        EXPECT_EQ(d.channels, kServerChannels);
    }
    for (const ServerSink& sink : kServerSinks) sinks.emplace_back(sink.description);
    EXPECT_EQ(outputs, sinks);
    for (const ServerSink& sink : kServerSinks)
        EXPECT_GE(PlaceOf(list.inputs, std::string("Monitor of ") + sink.description), 0) << sink.description;
    EXPECT_EQ(list.defaultOutput, PlaceOf(list.outputs, "lumo_out"));
    ASSERT_GE(list.defaultInput, 0);
    EXPECT_EQ(list.inputs[static_cast<std::size_t>(list.defaultInput)].name, "Monitor of lumo_in");

    // The queries and the profile count on that list as they would on sound cards.
    const auto sinkCount = static_cast<std::int16_t>(std::size(kServerSinks));
    EXPECT_EQ(CountSuitableWaveOutDevices(44100, 1), sinkCount);
    EXPECT_EQ(FindSuitableWaveOutDevice(2, 44100, 1), 2);
    EXPECT_EQ(LastSuitableWaveOutDevice(44100, 1), sinkCount - 1);
    EXPECT_EQ(LastSuitableWaveInDevice(44100, 1), static_cast<std::int16_t>(list.inputs.size() - 1));
    testsupport::ScopedEnv registry("BREVANT_REGISTRY_DIR", (dir.path() / "registry").string());
    auto settings = platform::component::MakeRef<rozuzezer::cAudioSettings>();
    ASSERT_TRUE(settings->LoadProfile("Profile1"));
    EXPECT_EQ(settings->NumberPlayers, sinkCount);
    for (std::int16_t i = 1; i <= sinkCount; ++i) EXPECT_EQ(settings->PlayerSoundCardNumber(i), i);
    EXPECT_EQ(settings->EditSoundCardNumber, sinkCount) << "the last player's card";
    EXPECT_EQ(settings->RecordingSoundCardNumber, 0) << "the server's default source, not the last listed";
}

// Everything a run left on other sinks: frames that were not silence.
class Untouched {
public:
    Untouched(const SoundServer& server, std::initializer_list<const char*> sinks) {
        for (const char* sink : sinks) {
            names_.emplace_back(sink);
            monitors_.push_back(std::make_unique<MonitorRecorder>(server, sink));
            EXPECT_EQ(monitors_.back()->Error(), "");
        }
    }
    // Milliseconds that were not silence, per sink.
    std::string Heard() {
        std::string text;
        for (std::size_t i = 0; i < monitors_.size(); ++i) {
            monitors_[i]->Stop();
            const auto samples = monitors_[i]->Samples();
            std::int64_t frames = 0;
            for (std::size_t f = 0; f + 1 < samples.size(); f += 2)
                if (samples[f] != 0 || samples[f + 1] != 0) ++frames;
            if (frames > 0) text += names_[i] + ": " + std::to_string(Ms(frames)) + " ms; ";
        }
        return text;
    }

private:
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<MonitorRecorder>> monitors_;
};

struct ChosenCase {
    const char* name;
    bool player;
    const char* device; // by its name in the list; empty: the default device (0)
    const char* sink;   // where it must play
    const char* defaultSink;
};
void PrintTo(const ChosenCase& c, std::ostream* os) { *os << c.name; }

class PlaysThere : public SoundServerTest, public ::testing::WithParamInterface<ChosenCase> {};

TEST_P(PlaysThere, EverySampleAndNothingOnTheOtherSinks) {
    const ChosenCase c = GetParam();
    if (std::string(c.defaultSink) != "lumo_out") {
        ASSERT_EQ(server->Pactl(std::string("set-default-sink ") + c.defaultSink), 0);
    }
    int card = 0;
    if (*c.device) {
        card = PlaceOf(platform::devices::Devices().outputs, c.device) + 1;
        ASSERT_GE(card, 1) << c.device << " is not listed";
    } else {
        const auto caps = platform::devices::GetDeviceCaps(platform::devices::Direction::Output, -1);
        ASSERT_TRUE(caps);
        const auto sink = std::find_if(std::begin(kServerSinks), std::end(kServerSinks),
                                       [&](const ServerSink& s) { return std::string(s.name) == c.defaultSink; });
        EXPECT_EQ(caps->name, sink->description) << "the default device is the server's default sink";
    }
    std::vector<const char*> others;
    for (const ServerSink& s : kServerSinks)
        if (std::string(s.name) != c.sink && std::string(s.name) != "lumo_in") others.push_back(s.name);
    ASSERT_EQ(others.size(), 2u);
    Untouched elsewhere(*server, {others[0], others[1]});

    const std::string path = SignalFile("signal.wav", 1.5);
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(path);
    e.SetPlaybackDevice(card);
    LumoPlayer p;
    p.SetTemporaryFolder(dir.path().string());
    p.SetOutputDevice(card);
    if (c.player) p.OpenFile(path);
    bool stopped = false;
    std::function<void()> notice;
    e.Stopped.Connect([&] {
        stopped = true;
        notice();
    });
    p.PlayerEventC.Connect([&] {
        stopped = true;
        notice();
    });
    PlayAndCheck(
        audiotest::StereoSamples(e, 0, e.Length()),
        [&](const std::function<void()>& onStopped) {
            stopped = false;
            notice = onStopped;
            e.View().SetPosition(0);
            if (c.player) p.Play();
            else e.Play(1);
            EXPECT_TRUE(PumpUntil(
                [&] {
                    if (c.player) p.Pump();
                    else e.Pump();
                },
                [&] { return stopped; }, 10));
        },
        c.sink);
    EXPECT_EQ(elsewhere.Heard(), "") << "played on another sink";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaysThere,
    ::testing::Values(ChosenCase{"ComponentOnTheSecondSink", false, "Cue Headphones", "CueHeadphones", "lumo_out"},
                      ChosenCase{"PlayerOnTheFirstSink", true, "On Air Deck", "OnAirDeck", "lumo_out"},
                      ChosenCase{"PlayerOnTheDefaultSinkOnceTheServerChangedIt", true, "", "OnAirDeck",
                                 "OnAirDeck"},
                      ChosenCase{"ComponentOnTheDefaultSinkOnceTheServerChangedIt", false, "", "CueHeadphones",
                                 "CueHeadphones"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SoundServerTest, TheDefaultSourceFollowsTheServersDefault) {
    ASSERT_EQ(server->Pactl("set-default-source CueHeadphones.monitor"), 0);
    const auto caps = platform::devices::GetDeviceCaps(platform::devices::Direction::Input, -1);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->name, "Monitor of Cue Headphones");
}

// A sink unplugged while players use it: they stop as on a failed card, nothing goes on
// playing elsewhere, and its number is then a missing device.
TEST_F(SoundServerTest, ASinkThatGoesAwayStopsItsPlayersAtOnceAndIsThenMissing) {
    const int card = PlaceOf(platform::devices::Devices().outputs, "Cue Headphones") + 1;
    ASSERT_EQ(card, static_cast<int>(std::size(kServerSinks))) << "the last sink, so its number is left unused";
    AudioEditor e;
    LumoPlayer p;
    Untouched elsewhere(*server, {"lumo_out", "OnAirDeck"});
    BothStopWhenTheCardGoes(e, p, card, [&] { ASSERT_TRUE(server->RemoveSink("CueHeadphones")); });
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string heard = elsewhere.Heard();
    std::printf("after the sink went: %s\n", heard.empty() ? "nothing elsewhere" : heard.c_str());
    for (const char* sink : {"lumo_out: ", "OnAirDeck: "}) {
        if (const auto at = heard.find(sink); at != std::string::npos) {
            EXPECT_LT(std::stod(heard.substr(at + std::strlen(sink))), 30.0) << "played on elsewhere: " << heard;
        }
    }
    for (const bool player : {false, true}) {
        SCOPED_TRACE(player ? "player" : "component");
        try {
            if (player) p.Play();
            else e.Play(1);
            ADD_FAILURE() << "played on a sink that is gone";
        } catch (const platform::RuntimeError& err) {
            EXPECT_EQ(err.Number(), platform::err::DeviceIO);
            EXPECT_NE(err.Description().find("is not available for playback"), std::string::npos) << err.Description();
        }
    }
}

// LumoEdit started before the sound server: once it runs, playing finds it.
TEST(SoundServerLate, AServerStartedAfterAPlayThatFoundNoneIsFound) {
    TempDir dir("late");
    platform::devices::SetFakeDevices(std::nullopt);
    const std::string path = dir / "signal.wav";
    audiotest::WriteBytes(path, audiotest::WavBytes(ToneAndSweep(kRate), kRate, 16));
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(path);
    try {
        e.Play(1);
        e.Stop();
        GTEST_SKIP() << "this computer plays without a sound server";
    } catch (const platform::RuntimeError& err) {
        EXPECT_EQ(err.Number(), platform::err::DeviceIO);
    }
    SoundServer server;
    if (!server.Running()) GTEST_SKIP() << "no sound server here: " << server.Why();
    e.Play(1);
    EXPECT_EQ(e.State(), kStatePlaying);
    e.Stop();
}

// ---- the server going away

TEST_F(SoundServerTest, AServerKilledWhilePlayingStopsBothBackEndsAtOnce) {
    AudioEditor e;
    LumoPlayer p;
    BothStopWhenTheCardGoes(e, p, 0, [&] { server->Kill(); });
    if (HasFatalFailure()) return;
    // With no server left, playing again is refused with the device's error (unless this
    // computer has a sound card of its own).
    try {
        e.Play(1);
        e.Stop();
    } catch (const platform::RuntimeError& err) {
        EXPECT_EQ(err.Number(), platform::err::DeviceIO);
    }
    EXPECT_EQ(e.State(), kStateIdle);
}

TEST_F(SoundServerTest, AServerKilledWhileRecordingKeepsTheTakeSoFar) {
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("before.wav", 0.5));
    const std::int64_t before = e.Length();
    SignalSource source(*server, "lumo_in");
    ASSERT_EQ(source.Error(), "");
    source.Play(Interleave(ToneAndSweep(10 * kRate)));
    int stopped = 0;
    e.Stopped.Connect([&] { ++stopped; });
    e.View().SetPosition(before);
    e.Record(2);
    ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return e.View().Position() > before + kRate / 2; }, 10));
    server->Kill();
    const auto t0 = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return stopped > 0; }, 5));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 2.0);
    EXPECT_EQ(e.State(), kStateIdle);
    EXPECT_GT(e.Length(), before + kRate / 2) << "the take up to the failure is in the document";
    EXPECT_TRUE(e.CanUndo());
}


// ---- a server that stops answering (hung, or stopped with SIGSTOP)

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Its limit is 3 s: a few more for a busy computer, far below the minutes a wait without one takes.
constexpr double kSilentServerBound = 6.0;

bool HasServerSinks(const platform::devices::DeviceList& list) {
    return std::any_of(list.outputs.begin(), list.outputs.end(), [](const auto& d) { return d.name == "On Air Deck"; });
}

TEST_F(SoundServerTest, AStoppedServerBoundsTheListAndTheNextListOnceItAnswersHasItsSinks) {
    ASSERT_TRUE(HasServerSinks(platform::devices::Devices()));
    server->Freeze();
    for (int i = 0; i < 3; ++i) { // the first waits for the server's limit, the later ones not even that
        const auto t0 = Clock::now();
        const auto list = platform::devices::Devices();
        const double took = SecondsSince(t0);
        std::printf("list %d with the server stopped: %.2f s, %zu outputs, %zu inputs\n", i, took,
                    list.outputs.size(), list.inputs.size());
        EXPECT_LT(took, kSilentServerBound);
        EXPECT_FALSE(HasServerSinks(list));
        for (const auto& d : list.outputs) EXPECT_NE(d.name.find("(hw:"), std::string::npos) << d.name;
    }
    server->Thaw();
    ASSERT_EQ(server->Pactl("info"), 0) << "the server answers again";
    EXPECT_TRUE(HasServerSinks(platform::devices::Devices()));
}

// As the program starts: the sound system's preparation asks the server on its own thread, and
// the profile is loaded (reading the device list) on the window's. With the server stopped, the
// list does not wait for the preparation's limit: the window comes up as without a server.
TEST_F(SoundServerTest, AListReadWhileThePreparationWaitsOnAStoppedServerWaitsOnlyAMoment) {
    server->Freeze();
    platform::devices::PrepareInBackground();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the preparation is asking
    testsupport::ScopedEnv registry("BREVANT_REGISTRY_DIR", (dir.path() / "registry").string());
    const auto t0 = Clock::now();
    auto settings = platform::component::MakeRef<rozuzezer::cAudioSettings>();
    EXPECT_TRUE(settings->LoadProfile("Profile1"));
    const double took = SecondsSince(t0);
    std::printf("the profile loaded in %.2f s with the server stopped\n", took);
    EXPECT_LT(took, 1.0) << "waited for the server's limit";
    EXPECT_FALSE(HasServerSinks(platform::devices::Devices()));
    server->Thaw();
    ASSERT_EQ(server->Pactl("info"), 0);
    const auto t1 = Clock::now();
    while (!HasServerSinks(platform::devices::Devices()) && SecondsSince(t1) < kSilentServerBound)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(HasServerSinks(platform::devices::Devices())) << "its sinks once it answers";
}

struct SilentCase {
    const char* name;
    bool player;    // the player control, else the component
    bool record;
    const char* device; // the device's name in the list; empty: the default device
    bool prepared = false; // the sound system's preparation started just before, as at program start
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class OnAStoppedServer : public SoundServerTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(OnAStoppedServer, OpeningFailsWithinTheBoundWithTheCardsMessage) {
    const SilentCase& c = GetParam();
    const int card = *c.device ? PlaceOf(platform::devices::Devices().Of(c.record ? platform::devices::Direction::Input
                                                                                    : platform::devices::Direction::Output),
                                         c.device) + 1
                               : 0;
    ASSERT_TRUE(!*c.device || card > 0) << c.device;
    AudioEditor e;
    LumoPlayer p;
    OpenInBoth(e, p, SignalFile("signal.wav", 1.0));
    e.SetPlaybackDevice(card);
    e.SetRecordingDevice(card);
    p.SetOutputDevice(card);
    server->Freeze();
    if (c.prepared) platform::devices::PrepareInBackground();
    for (int i = 0; i < 2; ++i) { // the first asks the server, the second knows it is silent
        const auto t0 = Clock::now();
        try {
            if (c.player) p.Play();
            else if (c.record) e.Record(2);
            else e.Play(1);
            ADD_FAILURE() << "a stream opened on a stopped server";
        } catch (const platform::RuntimeError& err) {
            EXPECT_EQ(err.Number(), platform::err::DeviceIO);
            EXPECT_EQ(err.Description().rfind("The sound card ", 0), 0u) << err.Description();
            EXPECT_NE(err.Description().find(" could not be opened for "), std::string::npos) << err.Description();
            EXPECT_NE(err.Description().find("the sound server does not answer"), std::string::npos) << err.Description();
        }
        const double took = SecondsSince(t0);
        std::printf("attempt %d failed after %.2f s\n", i, took);
        EXPECT_LT(took, kSilentServerBound);
        EXPECT_EQ(e.State(), kStateIdle);
        EXPECT_NE(p.State(), kPlayerPlaying);
    }
    server->Thaw();
    ASSERT_EQ(server->Pactl("info"), 0);
    if (c.player) p.Play();
    else if (c.record) e.Record(2);
    else e.Play(1);
    EXPECT_TRUE(c.player ? p.State() == kPlayerPlaying : e.State() != kStateIdle) << "works again once it answers";
    p.Stop();
    e.Stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, OnAStoppedServer,
                         ::testing::Values(SilentCase{"ComponentPlaysOnTheDefaultDevice", false, false, ""},
                                           SilentCase{"PlayerPlaysOnAChosenSink", true, false, "On Air Deck"},
                                           SilentCase{"ComponentRecordsFromTheDefaultSource", false, true, ""},
                                           SilentCase{"ComponentRecordsFromAChosenSource", false, true,
                                                      "Monitor of Cue Headphones"},
                                           SilentCase{"ComponentPlaysWhileThePreparationWaitsOnTheServer", false,
                                                      false, "", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A server that stops answering under a stream: the stream stops within the bound as on a
// failed card, saying why, nothing waits for it to close, and once the server answers again
// the next stream plays.
struct StallCase {
    const char* name;
    bool player;
    bool record;
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StoppedUnderAStream : public SoundServerTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StoppedUnderAStream, StopsWithinTheBoundSaysWhyAndTheNextStreamRunsOnceItAnswers) {
    const StallCase& c = GetParam();
    AudioEditor e;
    LumoPlayer p;
    OpenInBoth(e, p, SignalFile("signal.wav", 10.0));
    int stopped = 0;
    e.Stopped.Connect([&] { ++stopped; });
    p.PlayerEventD.Connect([&] { ++stopped; });
    auto start = [&] {
        if (c.player) p.Play();
        else if (c.record) e.Record(2);
        else e.Play(1);
    };
    auto pump = [&] {
        e.Pump();
        p.Pump();
    };
    start();
    ASSERT_TRUE(PumpUntil(pump, [&] { return (c.player ? p.Position() * kRate : e.View().Position()) > kRate / 4; }, 5));
    server->Freeze();
    const auto t0 = Clock::now();
    ASSERT_TRUE(PumpUntil(pump, [&] { return stopped > 0; }, kSilentServerBound));
    std::printf("stopped %.2f s after the server\n", SecondsSince(t0));
    const std::string why = c.player ? p.LastFailure() : e.LastFailure();
    EXPECT_NE(why.find("the sound server does not answer"), std::string::npos) << why;
    EXPECT_EQ(e.State(), kStateIdle);
    EXPECT_NE(p.State(), kPlayerPlaying);
    server->Thaw();
    ASSERT_EQ(server->Pactl("info"), 0);
    const auto t1 = Clock::now();
    start();
    std::printf("the next stream started in %.2f s\n", SecondsSince(t1));
    EXPECT_TRUE(c.player ? p.State() == kPlayerPlaying : e.State() != kStateIdle);
    p.Stop();
    e.Stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedUnderAStream,
                         ::testing::Values(StallCase{"ComponentPlaying", false, false},
                                           StallCase{"PlayerPlaying", true, false},
                                           StallCase{"ComponentRecording", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Nothing the sound system says reaches standard error when the server dies under a stream;
// the program's own message says what happened.
TEST_F(SoundServerTest, AServerKilledWhilePlayingLeavesStandardErrorEmptyAndSaysWhy) {
    AudioEditor e;
    LumoPlayer p;
    OpenInBoth(e, p, SignalFile("signal.wav", 5.0));
    p.SetOutputDevice(PlaceOf(platform::devices::Devices().outputs, "On Air Deck") + 1);
    int stopped = 0, failed = 0;
    e.Stopped.Connect([&] { ++stopped; });
    p.PlayerEventD.Connect([&] { ++failed; });
    const std::string written = testsupport::CaptureStderr([&] {
        e.Play(1);
        p.Play();
        ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return e.View().Position() > kRate / 4; }, 5));
        server->Kill();
        ASSERT_TRUE(PumpUntil(
            [&] {
                e.Pump();
                p.Pump();
            },
            [&] { return stopped > 0 && failed > 0; }, 5));
        e.Stop();
        p.Stop();
        std::fputs("the program's own line\n", stderr);
    });
    EXPECT_EQ(written, "the program's own line\n");
    for (const std::string& why : {e.LastFailure(), p.LastFailure()}) {
        EXPECT_EQ(why.rfind("The sound card stopped unexpectedly", 0), 0u) << why;
        EXPECT_NE(why.find("the sound server has gone away"), std::string::npos) << why;
    }
}

// ---- a server that stays stopped under a program that keeps asking

std::string FreshProcessPlays();

// Whether the server's queue of connections waiting to be taken is full: a connection
// made now is refused at once. (One that is not refused joins the queue.)
bool QueueFull(const SoundServer& server) {
    const std::string path = server.Folder() + "/run/native";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool full = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EAGAIN;
    ::close(fd);
    return full;
}

// Minutes of a hung server, made short. A server stopped before the program reached it holds
// each connection unanswered in its queue; the program replaces its one connection every
// 200 ms here instead of every 30 s, so the queue fills within seconds as it does within
// minutes otherwise, and then every new connection is refused. Every list and play still says
// the server does not answer; none takes it for gone. Then it goes on, and its sinks are
// listed again; or it is killed, and nothing listens: no server. (A server that stops after
// the program connected is waited for on that connection, which fills nothing.)
class StoppedForMinutes : public SoundServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoppedForMinutes, StillDoesNotAnswerUntilItGoesOnOrIsKilled) {
    const bool killed = GetParam();
    using platform::devices::server::ReadDevices;
    using platform::devices::server::Status;
    platform::devices::server::SetReconnectInterval(std::chrono::milliseconds(200));
    struct Restore {
        ~Restore() { platform::devices::server::SetReconnectInterval(std::chrono::seconds(30)); }
    } restore;
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", 1.0));
    // A server of its own, stopped before the program knows it.
    server.reset();
    server = std::make_unique<SoundServer>();
    ASSERT_TRUE(server->Running()) << server->Why();
    server->Freeze();
    int lists = 0;
    const auto t0 = Clock::now();
    while (SecondsSince(t0) < 6) {
        const auto t1 = Clock::now();
        const auto reading = ReadDevices();
        EXPECT_EQ(reading.status, Status::NotAnswering) << "list " << lists;
        EXPECT_LT(SecondsSince(t1), kSilentServerBound);
        EXPECT_FALSE(HasServerSinks(platform::devices::Devices()));
        ++lists;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("%d lists in %.1f s; the server's queue is %s\n", lists, SecondsSince(t0),
                QueueFull(*server) ? "full" : "not full");
    EXPECT_TRUE(QueueFull(*server)) << "the test did not reach a full queue";
    EXPECT_EQ(ReadDevices().status, Status::NotAnswering) << "a refusal read as no server";
    const std::string fresh = FreshProcessPlays();
    EXPECT_NE(fresh.find("the sound server does not answer"), std::string::npos) << "a new process: " << fresh;
    auto playFails = [&](const std::string& with) {
        try {
            e.Play(1);
            e.Stop();
            ADD_FAILURE() << "played";
        } catch (const platform::RuntimeError& err) {
            EXPECT_NE(err.Description().find(with), std::string::npos) << err.Description();
        }
    };
    playFails("the sound server does not answer");
    const auto t2 = Clock::now();
    if (killed) {
        server->Kill();
        while (ReadDevices().status != Status::NoServer && SecondsSince(t2) < kSilentServerBound)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("no server %.2f s after it was killed\n", SecondsSince(t2));
        EXPECT_EQ(ReadDevices().status, Status::NoServer);
        // Unless this computer has a sound card of its own.
        if (platform::devices::Devices().outputs.empty()) playFails("There is no sound card for playback");
        return;
    }
    server->Thaw();
    // Until it has taken the connections queued meanwhile, a new one may still be refused.
    while (server->Pactl("info") != 0 && SecondsSince(t2) < kSilentServerBound)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(server->Pactl("info"), 0);
    while (!HasServerSinks(platform::devices::Devices()) && SecondsSince(t2) < kSilentServerBound)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("its sinks were listed %.2f s after it went on\n", SecondsSince(t2));
    EXPECT_TRUE(HasServerSinks(platform::devices::Devices()));
    e.Play(1);
    EXPECT_EQ(e.State(), kStatePlaying);
    e.Stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedForMinutes, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "ThenKilled" : "ThenGoesOn"); });

// ---- the server answers though its sink plays nothing, or plays on another

struct KeptCase {
    const char* name;
    const char* change; // pactl arguments, with %d for the stream's index on the server
    const char* undo;   // empty: none
    double holdSeconds;
    const char* heardOn; // the sink that plays the end
    bool polled = true;  // the window asks after the stream while it is held
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeepsPlaying : public SoundServerTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeepsPlaying, ToTheEndWithoutAFailure) {
    const KeptCase& c = GetParam();
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", 3.0));
    e.SetPlaybackDevice(PlaceOf(platform::devices::Devices().outputs, "On Air Deck") + 1);
    int stopped = 0;
    e.Stopped.Connect([&] { ++stopped; });
    MonitorRecorder end(*server, c.heardOn);
    ASSERT_EQ(end.Error(), "");
    e.Play(1);
    ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return e.View().Position() > kRate / 2; }, 5));
    std::string inputs;
    ASSERT_EQ(server->Pactl("list short sink-inputs", &inputs), 0);
    // The newest stream is ours (the monitor records, it plays nothing).
    std::string index;
    std::istringstream lines(inputs);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) index = line.substr(0, line.find_first_of(" \t"));
    ASSERT_FALSE(index.empty()) << inputs;
    std::string change = c.change;
    if (const auto at = change.find("%d"); at != std::string::npos) change.replace(at, 2, index);
    ASSERT_EQ(server->Pactl(change), 0) << change;
    const auto t0 = Clock::now();
    while (SecondsSince(t0) < c.holdSeconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (c.polled) e.Pump();
    }
    EXPECT_EQ(e.State(), kStatePlaying) << e.LastFailure();
    if (*c.undo) {
        ASSERT_EQ(server->Pactl(c.undo), 0);
    }
    EXPECT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return stopped > 0; }, 10));
    EXPECT_EQ(e.LastFailure(), "");
    EXPECT_EQ(e.View().Position(), e.Length()) << "played to the end";
    end.Stop();
    const auto heard = end.Samples();
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](float v) { return v != 0; })) << c.heardOn << " heard nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepsPlaying,
    ::testing::Values(KeptCase{"ASinkSuspendedForFiveSeconds", "suspend-sink OnAirDeck 1", "suspend-sink OnAirDeck 0", 5.0,
                               "OnAirDeck"},
                      KeptCase{"ASinkSuspendedForFiveSecondsUnpolled", "suspend-sink OnAirDeck 1",
                               "suspend-sink OnAirDeck 0", 5.0, "OnAirDeck", false},
                      KeptCase{"AStreamTheUserMovedToAnotherSink", "move-sink-input %d CueHeadphones", "", 0.5,
                               "CueHeadphones"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- standard error is the program's, whatever happens to it

// A play stopped while whatever reads standard error has stalled (a paused terminal, a log
// pipe that stopped reading): nothing the stream does waits on standard error.
TEST_F(SoundServerTest, AStopWhileStandardErrorIsAStalledPipeReturnsAtOnce) {
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", 3.0));
    const std::string fifo = dir / "stderr.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int stalled = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); // no one else reads it
    ASSERT_GE(stalled, 0);
    const std::string full(4096, 'x');
    while (::write(stalled, full.data(), full.size()) > 0) {
    }
    ::fcntl(stalled, F_SETFL, 0); // a writer now waits, as on a stalled terminal
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(stalled, 2);
    double took = 0;
    for (int i = 0; i < 3; ++i) {
        e.View().SetPosition(0);
        e.Play(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        e.Pump();
        const auto t0 = Clock::now();
        e.Stop();
        took = std::max(took, SecondsSince(t0));
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(stalled);
    std::printf("the slowest stop took %.3f s\n", took);
    EXPECT_LT(took, 1.0);
}

// Lines another thread writes on standard error while streams open and close all arrive.
TEST_F(SoundServerTest, AnotherThreadsLinesDuringStreamOpensAndClosesAllArrive) {
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", 1.0));
    std::atomic<bool> done{false};
    int written = 0;
    const std::string text = testsupport::CaptureStderr([&] {
        std::thread writer([&] {
            while (!done) {
                char line[32];
                const int n = std::snprintf(line, sizeof line, "line %d\n", written);
                if (::write(2, line, static_cast<std::size_t>(n)) == n) ++written;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        for (int i = 0; i < 5; ++i) {
            e.View().SetPosition(0);
            e.Play(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            e.Stop();
            e.Record(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            e.Stop();
            e.Undo();
        }
        done = true;
        writer.join();
    });
    int arrived = 0, next = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line, "line " + std::to_string(next)) << "a line lost or another line in between";
        next = std::stoi(line.substr(5)) + 1;
        ++arrived;
    }
    std::printf("%d of %d lines arrived\n", arrived, written);
    EXPECT_GT(written, 100);
    EXPECT_EQ(arrived, written);
}

// A line written just before the program dies while playing is not held back anywhere.
TEST_F(SoundServerTest, ALineWrittenJustBeforeAnAbortWhilePlayingArrives) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            AudioEditor e;
            e.SetTemporaryFolder(dir.path().string());
            e.OpenAudio(SignalFile("signal.wav", 3.0));
            e.Play(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            e.Pump();
            if (e.State() != kStatePlaying) std::exit(3);
            std::fputs("the last words before the abort\n", stderr);
            std::abort();
        },
        "the last words before the abort");
}

// ---- no stream waits on another, on the server or on a slow disk

// The longest a call of the window's took, over all calls timed.
struct Waits {
    double worstMs = 0;
    template <typename F>
    auto operator()(F f) {
        const auto t0 = Clock::now();
        struct Timed {
            Waits& w;
            Clock::time_point t0;
            ~Timed() { w.worstMs = std::max(w.worstMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count()); }
        } timed{*this, t0};
        return f();
    }
};

// One stream's fill held for seconds: a caller's fill that blocks, or the player's with its
// file read slowly under it. Beside it the component plays on another sink and records from
// a third: both take every sample, the held stream is not failed for the server's silence,
// and no call the window makes on any of them waits.
struct HeldCase {
    const char* name;
    bool slowRead; // else a caller's fill that blocks
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class AFillHeld : public SoundServerTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(AFillHeld, StarvesOnlyItsOwnStreamAndTheWindowNeverWaits) {
    const HeldCase c = GetParam();
    const int held = PlaceOf(platform::devices::Devices().outputs, "Cue Headphones") + 1;
    const int deck = PlaceOf(platform::devices::Devices().outputs, "On Air Deck") + 1;
    ASSERT_GE(held, 1);
    ASSERT_GE(deck, 1);
    const std::string playPath = SignalFile("play.wav", 4.0);
    AudioEditor player, recorder;
    player.SetTemporaryFolder(dir.path().string());
    player.OpenAudio(playPath);
    player.SetPlaybackDevice(deck);
    recorder.SetTemporaryFolder(dir.path().string());
    recorder.OpenAudio(SignalFile("before.wav", 0.5));
    recorder.SetRecordingDevice(0); // lumo_in's monitor
    const std::int64_t before = recorder.Length();
    const auto recorded = Interleave(ToneAndSweep(2 * kRate));
    const auto planes = ToneAndSweep(3 * kRate);

    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const bool last = attempt == kAttempts;
        MonitorRecorder deckMonitor(*server, "OnAirDeck");
        ASSERT_EQ(deckMonitor.Error(), "");
        SignalSource source(*server, "lumo_in");
        ASSERT_EQ(source.Error(), "");
        Waits waits;
        recorder.View().SetPosition(before);
        recorder.Record(2);
        bool played = false;
        player.Stopped.Connect([&] { played = true; });
        player.View().SetPosition(0);
        player.Play(1);

        // The held stream.
        std::atomic<bool> holding{false}, release{false};
        Transport slow;
        auto card = std::make_shared<SoundDevice>(DeviceDirection::Playback, held);
        if (c.slowRead) {
            waits([&] {
                slow.Play(card, kRate, SlowTracks(planes, std::make_shared<SlowShare>(std::chrono::milliseconds(1500), 0, kRate), kRate),
                          {0, 3 * kRate});
                return 0;
            });
        } else {
            card->Start(kRate, 2, [&](float* out, std::int64_t frames) {
                std::fill(out, out + 2 * frames, 0.25f);
                if (holding.exchange(false)) // once: held until released
                    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return frames;
            }, {});
            holding = true;
        }
        std::int64_t heldAt = -1, heldFor = 0;
        std::int64_t lastPosition = -1;
        auto pumpAll = [&] {
            waits([&] { return player.Pump(); });
            waits([&] { return recorder.Pump(); });
            if (c.slowRead) {
                const TransportNews n = waits([&] { return slow.Pump(); });
                EXPECT_FALSE(n.failed) << n.error;
                if (n.running && n.position == lastPosition) heldFor += 25;
                if (n.running && n.position == lastPosition && heldAt < 0) heldAt = n.position;
                lastPosition = n.position;
            } else {
                waits([&] { return card->Running(); });
                waits([&] { return card->FramesHeard(); });
                waits([&] { return card->Failure(); });
            }
        };
        EXPECT_TRUE(PumpUntil(pumpAll, [&] { return recorder.View().Position() > before + kRate / 4; }, 10));
        source.Play(recorded);
        const auto t0 = Clock::now();
        EXPECT_TRUE(PumpUntil(pumpAll, [&] { return SecondsSince(t0) > 4.0 && source.Done(); }, 15));
        release = true;
        if (c.slowRead) {
            // It went on from where it held, and played to its end.
            EXPECT_TRUE(PumpUntil(pumpAll, [&] { return !slow.Active(); }, 15)) << "position " << slow.Position();
            EXPECT_GT(heldFor, 500) << "the position never held while the file was read";
            std::printf("the slow play held at %.2f s for about %.1f s in all\n", static_cast<double>(heldAt) / kRate,
                        static_cast<double>(heldFor) / 1000);
        } else {
            EXPECT_TRUE(card->Running()) << card->Failure();
            EXPECT_EQ(card->Failure(), "");
        }
        EXPECT_TRUE(PumpUntil(pumpAll, [&] { return played; }, 10));
        const auto t1 = Clock::now();
        waits([&] {
            recorder.Stop();
            card->Stop();
            slow.Stop();
            return 0;
        });
        std::printf("the window's calls waited %.2f ms at worst; the stops took %.1f ms\n", waits.worstMs,
                    SecondsSince(t1) * 1000);
        EXPECT_LT(waits.worstMs, 250.0) << "the window waited on a held fill";
        deckMonitor.Stop();
        const SignalMatch heard = FindSignal(deckMonitor.Samples(), audiotest::StereoSamples(player, 0, player.Length()));
        const SignalMatch taken = FindSignal(audiotest::StereoSamples(recorder, before, recorder.Length()), recorded);
        recorder.Undo();
        if (Retry(heard, last) || Retry(taken, last)) continue;
        EXPECT_TRUE(heard.Exact()) << "the other player: " << heard.Describe();
        EXPECT_TRUE(taken.Exact()) << "the recording: " << taken.Describe();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AFillHeld,
                         ::testing::Values(HeldCase{"ACallersFillThatBlocks", false},
                                           HeldCase{"ASlowFileReadUnderThePlayer", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a player on a network share

std::shared_ptr<AudioDevice> DefaultCard() { return std::make_shared<SoundDevice>(DeviceDirection::Playback, 0); }

// Every read of the share stalls for two seconds: Play, a seek (a Play elsewhere, as the
// component and the player do it) and Resume hand the position to the loader and return at
// once; the stream plays silence until the audio lands, then the audio.
TEST_F(SoundServerTest, PlaySeekAndResumeReturnAtOnceWhileEveryReadOfTheShareStalls) {
    const auto share = std::make_shared<SlowShare>(std::chrono::milliseconds(2000), 0, kRate);
    const auto tracks = SlowTracks(ToneAndSweep(10 * kRate), share, kFileBlockFrames);
    Transport t;
    Waits play, seek, pause, resume;
    play([&] {
        t.Play(DefaultCard(), kRate, tracks, {0, 10 * kRate});
        return 0;
    });
    seek([&] {
        t.Play(DefaultCard(), kRate, tracks, {5 * kRate, 10 * kRate});
        return 0;
    });
    pause([&] {
        t.Pause();
        return 0;
    });
    resume([&] {
        t.Resume();
        return 0;
    });
    std::printf("Play %.1f ms, a seek %.1f ms, Pause %.1f ms, Resume %.1f ms\n", play.worstMs, seek.worstMs,
                pause.worstMs, resume.worstMs);
    for (const double ms : {play.worstMs, seek.worstMs, pause.worstMs, resume.worstMs}) EXPECT_LT(ms, 50.0);
    ASSERT_TRUE(t.Playing());
    // The seek's first read waits for the one under way: the audio comes after two of them.
    const auto t0 = Clock::now();
    EXPECT_TRUE(PumpUntil(
        [&] {
            const TransportNews n = t.Pump();
            EXPECT_FALSE(n.failed) << n.error;
        },
        [&] { return t.Position() > 5 * kRate; }, 10))
        << "the audio never came";
    std::printf("it moved on %.1f s after the seek\n", SecondsSince(t0));
    Waits stop;
    stop([&] {
        t.Stop();
        return 0;
    });
    EXPECT_LT(stop.worstMs, 50.0);
}

// A share four times faster than the audio needs, as the player reads a cart from it: from the
// start and after a seek, what the sink plays is the audio whole, with no hole longer than
// 50 ms after the first half second.
struct ShareCase {
    const char* name;
    bool seek;
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class FromAShare : public SoundServerTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(FromAShare, FourTimesFasterThanTheAudioPlaysWithoutHoles) {
    const ShareCase c = GetParam();
    const auto planes = ToneAndSweep(8 * kRate);
    const std::int64_t from = c.seek ? 4 * kRate : 0, to = from + 4 * kRate;
    std::vector<std::vector<float>> part;
    for (const auto& plane : planes) part.emplace_back(plane.begin() + from, plane.begin() + to);
    const auto expected = Interleave(part);
    constexpr int kTries = 3;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        const auto share = std::make_shared<SlowShare>(std::chrono::milliseconds(2), 4.0, kRate);
        const auto tracks = SlowTracks(planes, share, kFileBlockFrames);
        MonitorRecorder monitor(*server, "lumo_out");
        ASSERT_EQ(monitor.Error(), "");
        Transport t;
        if (c.seek) {
            t.Play(DefaultCard(), kRate, tracks, {0, 8 * kRate});
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        const std::int64_t playedAtPlay = monitor.PlayedFrames();
        t.Play(DefaultCard(), kRate, tracks, {from, to});
        EXPECT_TRUE(PumpUntil([&] { EXPECT_FALSE(t.Pump().failed); }, [&] { return !t.Active(); }, 15));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        monitor.Stop();
        const SignalMatch m = FindSignal(monitor.Samples(), expected);
        ASSERT_TRUE(m.found) << m.Describe();
        ASSERT_TRUE(m.Exact() || m.ranDry) << m.Describe();
        const double start = Ms(m.offset - playedAtPlay);
        double worst = 0;
        std::int64_t at = m.offset;
        for (const SignalMatch::Gap& g : m.gaps) {
            EXPECT_EQ(g.dropped, 0) << "audio was left out: " << m.Describe();
            at += g.at;
            if (Ms(at - playedAtPlay) > 500) worst = std::max(worst, Ms(g.silence));
            at += g.silence - g.at;
        }
        std::printf("the first sound came %.0f ms after Play; %zu holes, the longest after the first half second "
                    "%.0f ms\n", start, m.gaps.size(), worst);
        const bool good = start < 550 && worst <= 50;
        if (!good && attempt < kTries) {
            std::printf("once more\n");
            continue;
        }
        EXPECT_LT(start, 550) << "dead air at the start";
        EXPECT_LE(worst, 50) << m.Describe();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FromAShare,
                         ::testing::Values(ShareCase{"FromTheStart", false}, ShareCase{"AfterASeek", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A sink the server no longer moves on, though the server answers everything else (a PipeWire
// core stopped behind its PulseAudio front end; here a pipe sink whose pipe nobody reads):
// the stream ends within a few seconds, as on a silent server.
TEST_F(SoundServerTest, AStreamItsServerNoLongerMovesEndsAsNotAnswering) {
    const std::string fifo = dir / "stalled.fifo";
    ASSERT_EQ(server->Pactl("load-module module-pipe-sink file=" + fifo +
                            " sink_name=Stalled sink_properties=device.description=Stalled"),
              0);
    const int card = PlaceOf(platform::devices::Devices().outputs, "Stalled") + 1;
    ASSERT_GE(card, 1);
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", 20.0));
    e.SetPlaybackDevice(card);
    int stopped = 0;
    e.Stopped.Connect([&] { ++stopped; });
    const auto t0 = Clock::now();
    e.Play(1);
    ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return stopped > 0; }, 10));
    std::printf("ended %.2f s after it started\n", SecondsSince(t0));
    EXPECT_LT(SecondsSince(t0), 6.0);
    EXPECT_NE(e.LastFailure().find("the sound server does not answer"), std::string::npos) << e.LastFailure();
    EXPECT_EQ(server->Pactl("info"), 0) << "the server answers all the while";
}

// Ends the stream now playing on the server, through its command line (pactl cannot).
void KillTheStream(const SoundServer& server) {
    std::string inputs;
    ASSERT_EQ(server.Pactl("list short sink-inputs", &inputs), 0);
    ASSERT_FALSE(inputs.empty());
    const std::string cli = server.Folder() + "/run/cli";
    ASSERT_EQ(server.Pactl("load-module module-cli-protocol-unix socket=" + cli), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", cli.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    const std::string command = "kill-sink-input " + inputs.substr(0, inputs.find_first_of(" \t")) + "\n";
    EXPECT_EQ(::write(fd, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    ::shutdown(fd, SHUT_WR); // the command line ends the connection once it has read all
    char reply[256];
    while (::read(fd, reply, sizeof reply) > 0) {
    }
    ::close(fd);
}

// The server ends a stream on the default device: the last sink goes (the server moves it to
// its made-up sink first), or it is ended while its sink stays. Each says why.
struct EndedCase {
    const char* name;
    bool lastSinkGoes; // else the server ends the stream
    const char* why;
};
void PrintTo(const EndedCase& c, std::ostream* os) { *os << c.name; }

class EndedByTheServer : public SoundServerTest, public ::testing::WithParamInterface<EndedCase> {};

TEST_P(EndedByTheServer, SaysWhy) {
    const EndedCase c = GetParam();
    AudioEditor e;
    e.SetTemporaryFolder(dir.path().string());
    e.OpenAudio(SignalFile("signal.wav", 10.0));
    int stopped = 0;
    e.Stopped.Connect([&] { ++stopped; });
    e.Play(1);
    ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return e.View().Position() > kRate / 4; }, 5));
    if (c.lastSinkGoes)
        for (const ServerSink& s : kServerSinks) ASSERT_TRUE(server->RemoveSink(s.name)) << s.name;
    else
        KillTheStream(*server);
    ASSERT_TRUE(PumpUntil([&] { e.Pump(); }, [&] { return stopped > 0; }, 5));
    EXPECT_EQ(e.LastFailure(), std::string("The sound card stopped unexpectedly: ") + c.why);
    if (!c.lastSinkGoes) return;
    // The server's made-up sink plays nowhere: it is no output to list or play on.
    std::string sinks;
    ASSERT_EQ(server->Pactl("list short sinks", &sinks), 0);
    EXPECT_NE(sinks.find("auto_null"), std::string::npos) << "the server made up no sink: " << sinks;
    EXPECT_TRUE(platform::devices::Devices().outputs.empty());
    try {
        e.Play(1);
        ADD_FAILURE() << "played";
    } catch (const platform::RuntimeError& err) {
        EXPECT_EQ(err.Description(), "The sound server has no output for playback");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndedByTheServer,
                         ::testing::Values(EndedCase{"TheLastSinkGoes", true, "its device on the sound server has gone away"},
                                           EndedCase{"TheServerEndsIt", false, "the sound server ended it"}),
                         [](const auto& p) { return std::string(p.param.name); });

// What a new process of this program says when it plays on the default device now: the
// message of its refusal, or "played".
std::string FreshProcessPlays() {
    std::string out;
    if (FILE* f = ::popen(BVR_FRESH_PLAY " 2>&1", "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        ::pclose(f);
    }
    return out;
}

} // namespace
