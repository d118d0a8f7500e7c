// Playback through a real sound server (a private PulseAudio with a null sink, as the
// "soundserver" tests start it): the time from Play to the first sample at the sink, on the
// default device and on a sink chosen by its device number, against paplay playing the same
// file there, and how far the position given while playing is from the
// server's own count of frames played, at the server's default latency and with 200 ms held.
//
// Each series of first samples runs in a process of its own that starts as LumoEdit does
// (the sound system prepared in the background), so its first play is a cold process's. A
// silent stream keeps the sink running throughout, and the two take turns at playing first
// in a round, so waking the sink falls on neither.
//
// From a network share (reads slowed in the process, as the tests slow them): how long Play,
// a seek and Resume take while every read stalls two seconds, and the dead air (silence from
// Play to the end of the audio) where the share is 4 and 11 times faster than the audio needs,
// against the same audio at hand.
#include "bench/BenchReport.h"
#include "platform/audio/AudioEditor.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/Transport.h"
#include "platform/devices/Devices.h"
#include "tests/platform/audio/AudioFixtures.h"
#include "tests/platform/audio/SlowShare.h"
#include "tests/support/SoundServer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

extern char** environ;

using namespace platform::audio;
using namespace soundtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = kServerRate;

// Readings taken while something plays: when, and the server's count of frames played.
using Readings = std::vector<std::pair<Clock::time_point, std::int64_t>>;

// When the signal's first frame was played at the sink, from the readings; nullopt when it
// was not found.
std::optional<Clock::time_point> FirstPlayed(const MonitorRecorder& monitor, const Readings& readings,
                                             const std::vector<float>& signal) {
    const SignalMatch m = FindSignal(monitor.Samples(), signal);
    if (!m.found) return std::nullopt;
    for (const auto& [at, played] : readings)
        if (played >= m.offset)
            return at - std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(played - m.offset) / kRate));
    return std::nullopt;
}

// Takes readings until `playing` turns false, then a little longer.
template <typename Playing>
Readings Watch(const MonitorRecorder& monitor, Playing playing) {
    Readings r;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (playing() && Clock::now() < deadline) {
        r.emplace_back(Clock::now(), monitor.PlayedFrames());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return r;
}

// Play on sound card `card` (0: the default device), which is the server's `sink`; paplay plays
// the same file on the same sink.
void BenchFirstSample(const SoundServer& server, AudioEditor& e, const std::string& wav, int card,
                      const std::string& sink, const std::string& name, Clock::time_point processStart) {
    const auto signal = audiotest::StereoSamples(e, 0, e.Length());
    std::vector<double> ours, peer;
    e.SetPlaybackDevice(card);
    SignalSource awake(server, sink); // silence, so the sink never idles
    for (int i = 0; i < 20; ++i) {
        auto playOurs = [&] {
            MonitorRecorder monitor(server, sink);
            e.View().SetPosition(0);
            const auto t0 = Clock::now();
            e.Play(1);
            const auto r = Watch(monitor, [&] {
                e.Pump();
                return e.State() == kStatePlaying;
            });
            const auto first = FirstPlayed(monitor, r, signal);
            if (first) ours.push_back(std::chrono::duration<double, std::milli>(*first - t0).count());
            if (i == 0)
                std::printf("bench note: %s: the first play came %.0f ms after the process started and took %s\n",
                            name.c_str(), std::chrono::duration<double, std::milli>(t0 - processStart).count(),
                            first ? (std::to_string(std::lround(ours.back())) + " ms").c_str() : "(not found)");
        };
        auto playPeer = [&] {
            MonitorRecorder monitor(server, sink);
            std::string program = "paplay", device = "--device=" + sink, file = wav;
            char* argv[] = {program.data(), device.data(), file.data(), nullptr};
            pid_t pid = -1;
            const auto t0 = Clock::now();
            if (posix_spawnp(&pid, "paplay", nullptr, nullptr, argv, environ) != 0) return;
            int status = 0;
            const auto r = Watch(monitor, [&] { return ::waitpid(pid, &status, WNOHANG) == 0; });
            if (auto first = FirstPlayed(monitor, r, signal))
                peer.push_back(std::chrono::duration<double, std::milli>(*first - t0).count());
        };
        if (i % 2 == 0) {
            playOurs();
            playPeer();
        } else {
            playPeer();
            playOurs();
        }
    }
    auto worst = [](const std::vector<double>& v) { return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end()); };
    bench::Report("sound_play_to_first_sample_at_" + name + "_median_of_20", bench::Median(ours), "ms", "paplay",
                  bench::Median(peer));
    bench::Report("sound_play_to_first_sample_at_" + name + "_worst_of_20", worst(ours), "ms", "paplay", worst(peer));
    if (ours.size() < 20) std::printf("bench note: the first sample was found in %zu of 20 runs\n", ours.size());
}

void BenchPosition(const SoundServer& server, AudioEditor& e, int latencyMs, const std::string& name) {
    const auto signal = audiotest::StereoSamples(e, 0, e.Length());
    std::vector<double> medians, worsts, accounted;
    for (int run = 0; run < 3; ++run) {
        MonitorRecorder monitor(server, "lumo_out");
        std::shared_ptr<SoundDevice> card;
        ScopedDeviceFactory factory([&](DeviceDirection d, int soundCard) -> std::shared_ptr<AudioDevice> {
            card = std::make_shared<SoundDevice>(d, soundCard);
            return card;
        });
        e.View().SetPosition(0);
        {
            std::optional<std::string> before;
            if (const char* v = std::getenv("PULSE_LATENCY_MSEC")) before = v;
            if (latencyMs > 0) ::setenv("PULSE_LATENCY_MSEC", std::to_string(latencyMs).c_str(), 1);
            e.Play(1);
            if (before) ::setenv("PULSE_LATENCY_MSEC", before->c_str(), 1);
            else ::unsetenv("PULSE_LATENCY_MSEC");
        }
        std::vector<std::pair<std::int64_t, std::int64_t>> said;
        std::vector<double> held;
        while (e.State() == kStatePlaying) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            // The server's count before and after: a reading the computer interrupted is left out.
            const std::int64_t before = monitor.PlayedFrames();
            e.Pump();
            const std::int64_t after = monitor.PlayedFrames();
            if (e.State() != kStatePlaying) break;
            if (before < 0 || after - before >= kRate / 500) continue;
            said.emplace_back(e.View().Position(), (before + after) / 2);
            held.push_back(static_cast<double>(card->FramesHandedOver() - card->FramesHeard()) * 1000.0 / kRate);
        }
        monitor.Stop();
        const SignalMatch m = FindSignal(monitor.Samples(), signal);
        if (!m.Exact() && !m.ranDry) continue;
        auto errors = PositionErrorsMs(said, m);
        if (errors.empty()) continue;
        for (double& x : errors) x = std::fabs(x);
        worsts.push_back(*std::max_element(errors.begin(), errors.end()));
        medians.push_back(bench::Median(errors));
        accounted.push_back(bench::Median(held));
        if (m.ranDry) std::printf("bench note: %s run %d: the stream ran dry %zu times\n", name.c_str(), run, m.gaps.size());
    }
    bench::ReportRuns("sound_position_error_" + name + "_median", medians, "ms");
    bench::ReportRuns("sound_position_error_" + name + "_worst", worsts, "ms");
    bench::ReportRuns("sound_position_latency_accounted_" + name, accounted, "ms");
}

// One stream's fill held for two seconds while the component plays beside it: the longest any
// call the window makes (the component's pump, the held stream's running, failure and frames
// heard) waited, over 3 runs.
void BenchWindowDuringHeldFill(AudioEditor& e) {
    std::vector<double> worsts;
    for (int run = 0; run < 3; ++run) {
        std::atomic<bool> hold{true}, held{false};
        SoundDevice card(DeviceDirection::Playback, 0);
        card.Start(kRate, 2, [&](float* out, std::int64_t frames) {
            std::fill(out, out + 2 * frames, 0.0f);
            if (hold.exchange(false)) {
                held = true;
                std::this_thread::sleep_for(std::chrono::seconds(2));
                held = false;
            }
            return frames;
        }, {});
        e.View().SetPosition(0);
        e.Play(1);
        double worst = 0;
        auto timed = [&](const auto& call) {
            const auto t0 = Clock::now();
            call();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        };
        while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (held) {
            timed([&] { e.Pump(); });
            timed([&] { (void)card.Running(); });
            timed([&] { (void)card.Failure(); });
            timed([&] { (void)card.FramesHeard(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        timed([&] { card.Stop(); });
        e.Stop();
        worsts.push_back(worst);
    }
    bench::ReportRuns("sound_window_call_worst_wait_during_held_fill", worsts, "ms");
}

// The default device, as the component and the player play on it.
std::shared_ptr<AudioDevice> DefaultCard() { return std::make_shared<SoundDevice>(DeviceDirection::Playback, 0); }

// The longest Play, a seek (a Play elsewhere) or Resume took over `rounds` rounds, reading
// through `share`.
double WorstReturnMs(const std::vector<std::vector<float>>& planes, const std::shared_ptr<const SlowShare>& share,
                     int rounds) {
    const auto tracks = SlowTracks(planes, share, kFileBlockFrames);
    const auto length = static_cast<std::int64_t>(planes[0].size());
    double worst = 0;
    auto timed = [&](const auto& call) {
        const auto t0 = Clock::now();
        call();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    Transport t;
    for (int i = 0; i < rounds; ++i) {
        timed([&] { t.Play(DefaultCard(), kRate, tracks, {0, length}); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        timed([&] { t.Play(DefaultCard(), kRate, tracks, {length / 2, length}); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        timed([&] { t.Pause(); });
        timed([&] { t.Resume(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        t.Stop();
    }
    return worst;
}

void BenchStalledShare() {
    const auto planes = ToneAndSweep(10 * kRate);
    const double stalled = WorstReturnMs(planes, std::make_shared<SlowShare>(std::chrono::milliseconds(2000), 0, kRate), 5);
    const double atHand = WorstReturnMs(planes, std::make_shared<SlowShare>(std::chrono::milliseconds(0), 0, kRate), 5);
    bench::Report("sound_play_seek_resume_worst_return_on_a_share_stalling_2s", stalled, "ms", "at_hand", atHand);
}

// Silence at the sink from Play to the end of four seconds of `planes` from `from` on, read
// through a share `speed` times faster than the audio needs (0: at hand); -1 when the audio
// was not found whole.
double DeadAirMs(const SoundServer& server, const std::vector<std::vector<float>>& planes, double speed,
                 std::int64_t from) {
    const auto share = std::make_shared<SlowShare>(std::chrono::milliseconds(speed > 0 ? 2 : 0), speed, kRate);
    const auto tracks = SlowTracks(planes, share, kFileBlockFrames);
    const std::int64_t to = from + 4 * kRate;
    std::vector<std::vector<float>> part;
    for (const auto& plane : planes) part.emplace_back(plane.begin() + from, plane.begin() + to);
    MonitorRecorder monitor(server, "lumo_out");
    Transport t;
    const std::int64_t played = monitor.PlayedFrames();
    t.Play(DefaultCard(), kRate, tracks, {from, to});
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (t.Active() && Clock::now() < deadline) {
        t.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    monitor.Stop();
    const SignalMatch m = FindSignal(monitor.Samples(), Interleave(part));
    if (!m.Exact() && !m.ranDry) return -1;
    std::int64_t silence = m.offset - played;
    for (const auto& g : m.gaps) {
        if (g.dropped) return -1;
        silence += g.silence;
    }
    return static_cast<double>(silence) * 1000.0 / kRate;
}

void BenchDeadAir(const SoundServer& server) {
    const auto planes = ToneAndSweep(24 * kRate);
    struct Case {
        const char* name;
        double speed;
        std::int64_t from;
    };
    for (const Case c : {Case{"4x", 4, 0}, Case{"11x", 11, 0}, Case{"11x_from_20s", 11, 20 * kRate}}) {
        std::vector<double> ours, peer;
        for (int run = 0; run < 3; ++run) {
            const double o = DeadAirMs(server, planes, c.speed, c.from), p = DeadAirMs(server, planes, 0, c.from);
            if (o < 0 || p < 0) continue;
            ours.push_back(o);
            peer.push_back(p);
        }
        if (ours.empty()) std::printf("bench note: dead air %s: the audio was never found whole\n", c.name);
        bench::ReportRuns(std::string("sound_dead_air_share_") + c.name, ours, "ms", "at_hand", peer);
    }
}

// Runs this program again for one series of first samples: `card` on the server's `sink`.
void InColdProcess(const char* self, int card, const std::string& sink, const std::string& name,
                   const std::string& wav, const std::string& folder) {
    std::vector<std::string> args = {self, "first-sample", std::to_string(card), sink, name, wav, folder};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
        std::printf("bench note: %s: could not start a process for it\n", name.c_str());
        return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    const auto processStart = Clock::now();
    if (argc == 7 && std::string(argv[1]) == "first-sample") {
        // As LumoEdit starts: the sound system is prepared while the rest comes up.
        platform::devices::PrepareInBackground();
        const int card = std::atoi(argv[2]);
        const std::string sink = argv[3], name = argv[4], wav = argv[5], folder = argv[6];
        try {
            const SoundServer server{SoundServer::Inherited{}};
            AudioEditor e;
            e.SetTemporaryFolder(folder);
            e.OpenAudio(wav);
            BenchFirstSample(server, e, wav, card, sink, name, processStart);
        } catch (const std::exception& x) {
            std::printf("bench sound_server failed: %s\n", x.what());
        }
        return 0;
    }
    SoundServer server;
    if (!server.Running()) {
        std::printf("bench sound_server skipped: %s\n", server.Why().c_str());
        return 0;
    }
    const std::string folder = bench::ScratchFolder("sound");
    const std::string wav = folder + "/signal.wav";
    audiotest::WriteBytes(wav, audiotest::WavBytes(ToneAndSweep(kRate / 2), kRate, 16));
    const std::string longWav = folder + "/long.wav";
    audiotest::WriteBytes(longWav, audiotest::WavBytes(ToneAndSweep(3 * kRate), kRate, 16));
    try {
        InColdProcess(argv[0], 0, "lumo_out", "sink", wav, folder);
        // A sink chosen by its number in the device list, as a player set to it plays.
        const auto outputs = platform::devices::Devices().outputs;
        const auto chosen = std::find_if(outputs.begin(), outputs.end(), [](const auto& d) { return d.name == "On Air Deck"; });
        if (chosen == outputs.end()) std::printf("bench note: the device list does not show the server's sinks\n");
        else InColdProcess(argv[0], static_cast<int>(chosen - outputs.begin()) + 1, "OnAirDeck", "chosen_sink", wav, folder);
        AudioEditor e;
        e.SetTemporaryFolder(folder);
        e.SetPlaybackDevice(0);
        e.OpenAudio(longWav);
        BenchPosition(server, e, 0, "default_latency");
        BenchPosition(server, e, 200, "200ms_latency");
        BenchWindowDuringHeldFill(e);
        BenchStalledShare();
        BenchDeadAir(server);
    } catch (const std::exception& x) {
        std::printf("bench sound_server failed: %s\n", x.what());
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
