/*
 * Starts a private pulseaudio server in a new folder under TMPDIR or /tmp, with one null sink per
 * kServerSinks entry, and points this process's PULSE_ variables at it so every client the tests
 * open reaches that server. The tests then freeze, thaw or kill it, or remove and restart sinks
 * through pactl. MonitorRecorder records a sink's monitor on a threaded mainloop into a locked
 * sample buffer, while SignalSource plays a queued interleaved signal into a sink from its own
 * thread and writes silence when nothing is queued. FindSignal locates a played signal in such a
 * recording and explains each break as silence followed by dropped frames; SignalFrameAt and
 * PositionErrorsMs use those gaps to map recorded frames back to signal frames. Recorders and
 * sources should be made only once Start has succeeded, since the PULSE_ variables that lead them
 * to the server are set at its very end.
 */
#include "tests/support/SoundServer.h"

#include "platform/devices/Devices.h"
#include "support/TestSupport.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The current environment, copied in Start so the child inherits everything but what Private
// filters out.
extern char** environ;

namespace soundtest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the whole file and keeps only its last `bytes` characters, for quoting the server log in
// why_; a missing file gives an empty string.
std::string Tail(const std::string& path, std::size_t bytes = 600) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

// Serves as the readiness probe: true once a connect to the unix socket succeeds. Because `a` is
// zeroed, strncpy always leaves sun_path terminated, and a longer path is cut short silently.
bool Accepts(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The variables that lead a program to a sound server, a session bus or a display.
bool Private(const std::string& entry) {
    // Each entry is matched only at its start (rfind at 0). HOME= and DISPLAY= carry the '=' so
    // that only those exact names are dropped.
    static const char* const kPrefixes[] = {"HOME=", "XDG_", "PULSE_", "DBUS_", "DISPLAY=", "WAYLAND_"};
    for (const char* p : kPrefixes)
        if (entry.rfind(p, 0) == 0) return true;
    return false;
}

// Both the recorder and the source use this spec, so recorded samples can be compared with played
// ones value for value.
pa_sample_spec Spec() { return {PA_SAMPLE_FLOAT32LE, kServerRate, kServerChannels}; }

// Bytes in one interleaved frame: one float per server channel.
constexpr std::size_t kFrameBytes = sizeof(float) * kServerChannels;

} // namespace

// ---- the server

SoundServer::SoundServer() { Start(); }

// On any failure this sets why_ and returns without a running server, leaving the process
// environment untouched.
void SoundServer::Start() {
    const std::string program = testsupport::ToolPath("pulseaudio");
    if (program.empty()) {
        why_ = "pulseaudio is not installed (Debian: pulseaudio, pulseaudio-utils)";
        return;
    }
    if (testsupport::ToolPath("pactl").empty()) {
        why_ = "pactl is not installed (Debian: pulseaudio-utils)";
        return;
    }
    // Under /tmp: a socket's path must stay short.
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp overwrites the XXXXXX in place, which is why it is given the string's own writable
    // buffer.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumo-pulse-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        why_ = "no folder for the sound server: " + std::string(std::strerror(errno));
        return;
    }
    folder_ = pattern;
    const std::string run = folder_ + "/run", home = folder_ + "/home", socket = run + "/native";
    // The directory calls here take no error_code, so a failure throws instead of being recorded
    // in why_.
    for (const auto& d : {run, home, home + "/.config", folder_ + "/state"}) fs::create_directories(d);
    ::chmod(run.c_str(), 0700);
    {
        std::ofstream pa(folder_ + "/server.pa");
        for (const ServerSink& sink : kServerSinks) {
            std::string description; // blanks escaped, as the server's command parser wants them
            for (const char* c = sink.description; *c; ++c) description += *c == ' ' ? std::string("\\ ") : std::string(1, *c);
            pa << "load-module module-null-sink sink_name=" << sink.name << " format=float32le rate=" << kServerRate
               << " channels=" << kServerChannels << " norewinds=1 sink_properties=device.description=\"" << description
               << "\"\n";
        }
        // As stock servers have it: a made-up sink ("Dummy Output") once the last real one goes.
        pa << "load-module module-always-sink\n";
        // Anonymous auth lets clients connect without a matching cookie, and the defaults make the
        // sink named lumo_out and its monitor what clients get when they name no device.
        pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
           << "set-default-sink lumo_out\n"
           << "set-default-source lumo_in.monitor\n";
        // With autospawn off, a client that cannot reach this server fails instead of starting its
        // own server, even when this one is frozen or killed.
        std::ofstream(folder_ + "/client.conf") << "autospawn = no\n";
    }

    // -n skips the stock configuration and -F loads ours. With no daemonizing, pid_ is the server
    // itself, so waitpid and the signals below reach it, and an idle time of -1 keeps it running
    // while no client is connected.
    std::vector<std::string> args = {program,
                                     "-n",
                                     "-F",
                                     folder_ + "/server.pa",
                                     "--daemonize=no",
                                     "--use-pid-file=no",
                                     "--exit-idle-time=-1",
                                     "--disable-shm=yes",
                                     "--realtime=yes",
                                     "--high-priority=yes",
                                     "--no-cpu-limit=yes",
                                     "--log-target=file:" + folder_ + "/server.log"};
    // The child's environment is this one minus the Private variables, plus five that keep its
    // home, runtime and state inside folder_.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!Private(*e)) env.emplace_back(*e);
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"HOME", home},
             {"XDG_RUNTIME_DIR", run},
             {"XDG_CONFIG_HOME", home + "/.config"},
             {"PULSE_RUNTIME_PATH", run},
             {"PULSE_STATE_PATH", folder_ + "/state"}})
        env.push_back(std::string(name) + "=" + value);
    // These are built before fork because after a fork in a threaded program the child should only
    // make async-signal-safe calls, so it must not allocate.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Taken before fork so the child can tell whether its parent already died before prctl took
    // effect, in which case the death signal would never arrive.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        why_ = "the sound server could not be started: " + std::string(std::strerror(errno));
        return;
    }
    if (pid == 0) {
        // Goes with the program that started it, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that is already gone shows up as a different getppid.
        if (::getppid() != parent) ::_exit(127);
        // The server's output goes to /dev/null; its log is written to server.log instead.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    // Polls the socket every 10 ms for up to 15 s; a server that exits early is reaped with
    // WNOHANG and its log tail is reported.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!Accepts(socket)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "the sound server stopped at once: " + Tail(folder_ + "/server.log");
            return;
        }
        if (Clock::now() > deadline) {
            Kill();
            why_ = "the sound server did not answer within 15 s: " + Tail(folder_ + "/server.log");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Each old value, or its absence, is saved in savedEnv_ before being overwritten, so the
    // destructor can restore it.
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"PULSE_SERVER", "unix:" + socket},
             {"PULSE_CLIENTCONFIG", folder_ + "/client.conf"},
             {"PULSE_COOKIE", home + "/.config/pulse/cookie"}}) {
        const char* old = std::getenv(name);
        savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
}

// Sends SIGCONT first, since a stopped process does not act on SIGTERM, then waits up to 3 s
// before falling back to Kill. After that it restores the environment and removes the folder,
// ignoring errors through ec.
SoundServer::~SoundServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT); // a frozen server must be able to end
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > deadline) {
                Kill();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }
    // Restores in reverse order, so a name saved twice ends with its earliest value.
    for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
        if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else ::unsetenv(it->first.c_str());
    }
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

// Returns an empty string when the tests can reach the server. It clears any fake device list so
// that Devices() asks the real system, and requires the first configured sink's description among
// the outputs.
std::string SoundServer::WhyNotReached() const {
    if (!Running()) return "no sound server here: " + why_;
    platform::devices::SetFakeDevices(std::nullopt);
    const auto outs = platform::devices::Devices().outputs;
    if (std::none_of(outs.begin(), outs.end(), [](const auto& d) { return d.name == kServerSinks[0].description; }))
        return "the device list does not come from the sound server";
    return {};
}

// `list short modules` prints one module per line, starting with its index. The trailing space
// after the sink name stops sink "a" from matching "sink_name=ab ". The text before the first
// blank or tab is the index that gets unloaded. Returns false when pactl fails or no line matches.
bool SoundServer::RemoveSink(const std::string& sink) const {
    std::string modules;
    if (Pactl("list short modules", &modules) != 0) return false;
    std::istringstream lines(modules);
    for (std::string line; std::getline(lines, line);)
        if (line.find("module-null-sink") != std::string::npos &&
            line.find("sink_name=" + sink + " ") != std::string::npos)
            return Pactl("unload-module " + line.substr(0, line.find_first_of(" \t"))) == 0;
    return false;
}

// Blocks until the killed server is reaped. The environment and folder are left for the
// destructor.
void SoundServer::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// SIGSTOP leaves the socket open but nothing answers on it until Thaw.
void SoundServer::Freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void SoundServer::Thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// Runs pactl through the shell with stderr merged into the output. Returns its exit code, or -1
// when popen fails or pactl did not exit normally.
int SoundServer::Pactl(const std::string& arguments, std::string* output) const {
    FILE* p = ::popen(("pactl " + arguments + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    const int status = ::pclose(p);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Suspends the sink and resumes it; both results are ignored.
void SoundServer::Restart(const std::string& sink) const {
    Pactl("suspend-sink " + sink + " 1");
    Pactl("suspend-sink " + sink + " 0");
}

// Card 0 picks the direction's default device, and card n picks list entry n−1 (card 2 gives index
// 1). An input is matched as "Monitor of " plus the sink's description. Returns empty when the
// place is out of range or no sink matches.
std::string SinkOf(platform::devices::Direction d, int card) {
    const auto list = platform::devices::Devices();
    const auto& devices = list.Of(d);
    const bool output = d == platform::devices::Direction::Output;
    const int place = card == 0 ? (output ? list.defaultOutput : list.defaultInput) : card - 1;
    if (place < 0 || place >= static_cast<int>(devices.size())) return {};
    for (const ServerSink& sink : kServerSinks)
        if (devices[static_cast<std::size_t>(place)].name == (output ? "" : "Monitor of ") + std::string(sink.description))
            return sink.name;
    return {};
}

// ---- the monitor

struct MonitorRecorder::Stream {
    // Owned here and released only by Close.
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    mutable std::mutex mutex; // guards samples
    std::vector<float> samples;

    // State callbacks run on the mainloop thread and only signal; Wait polls the state instead of
    // waiting on the signal.
    static void ContextState(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Stream*>(self)->loop, 0);
    }
    static void StreamState(pa_stream*, void* self) { pa_threaded_mainloop_signal(static_cast<Stream*>(self)->loop, 0); }
    // Drains every readable fragment. A hole (null data with a length) becomes that many zero
    // samples, so the sample count keeps pace with time.
    static void Read(pa_stream* s, std::size_t, void* self) {
        auto& me = *static_cast<Stream*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            std::lock_guard lock(me.mutex);
            const std::size_t n = bytes / sizeof(float);
            if (data) {
                const auto* f = static_cast<const float*>(data);
                me.samples.insert(me.samples.end(), f, f + n);
            } else {
                me.samples.insert(me.samples.end(), n, 0.0f); // a hole: what the server dropped
            }
            pa_stream_drop(s);
        }
    }
    // With the loop locked: waits until `ready` or `failed` is true, at most a few seconds.
    template <typename Ready, typename Failed>
    bool Wait(Ready ready, Failed failed) {
        // The caller holds the loop lock; it is dropped while sleeping so the mainloop thread can
        // run callbacks and move the state on.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!ready()) {
            if (failed() || Clock::now() > deadline) return false;
            pa_threaded_mainloop_unlock(loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(loop);
        }
        return true;
    }
    void Close() {
        if (!loop) return;
        // The loop thread is stopped before anything is unreferenced, so no callback runs during
        // teardown. Nulling the pointers makes a second Close do nothing.
        pa_threaded_mainloop_stop(loop);
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        stream = nullptr;
        context = nullptr;
    }
    ~Stream() { Close(); }
};

// On failure error_ is set and the stream is closed, but Samples and Frames still work and return
// nothing.
MonitorRecorder::MonitorRecorder(const SoundServer& server, const std::string& sink) : stream_(new Stream) {
    Stream& st = *stream_;
    st.loop = pa_threaded_mainloop_new();
    st.context = pa_context_new(pa_threaded_mainloop_get_api(st.loop), "lumo-test");
    pa_context_set_state_callback(st.context, &Stream::ContextState, &st);
    if (pa_context_connect(st.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(st.loop) < 0) {
        error_ = "the sound server cannot be reached: " + std::string(pa_strerror(pa_context_errno(st.context)));
        return;
    }
    pa_threaded_mainloop_lock(st.loop);
    const bool connected = st.Wait([&] { return pa_context_get_state(st.context) == PA_CONTEXT_READY; },
                                   [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(st.context)); });
    bool recording = false;
    if (connected) {
        const pa_sample_spec spec = Spec();
        st.stream = pa_stream_new(st.context, "monitor", &spec, nullptr);
        pa_stream_set_state_callback(st.stream, &Stream::StreamState, &st);
        pa_stream_set_read_callback(st.stream, &Stream::Read, &st);
        // Pieces of 5 ms, so each arrives close to when it was mixed.
        pa_buffer_attr attr{};
        // -1 asks the server for its default.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // One fragment is kServerRate/200 frames; at a rate of 48000 that would be 240 frames.
        attr.fragsize = static_cast<std::uint32_t>(kServerRate / 200 * kFrameBytes);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        // Records from the sink's monitor source, named sink + ".monitor".
        recording = pa_stream_connect_record(st.stream, (sink + ".monitor").c_str(), &attr, flags) == 0 &&
                    st.Wait([&] { return pa_stream_get_state(st.stream) == PA_STREAM_READY; },
                            [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(st.stream)); });
    }
    pa_threaded_mainloop_unlock(st.loop);
    if (!recording) {
        error_ = "the monitor of " + sink + " cannot be recorded: " + pa_strerror(pa_context_errno(st.context));
        Stop();
        return;
    }
    // Before returning it waits up to 10 s for a twentieth of a second of frames and a known
    // stream time, so callers can rely on both.
    server.Restart(sink);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Frames() < kServerRate / 20 || PlayedFrames() < 0) {
        if (Clock::now() > deadline) {
            error_ = "the monitor of " + sink + " delivers nothing";
            Stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

MonitorRecorder::~MonitorRecorder() { Stop(); }

// The samples gathered so far stay readable after Stop.
void MonitorRecorder::Stop() { stream_->Close(); }

std::vector<float> MonitorRecorder::Samples() const {
    std::lock_guard lock(stream_->mutex);
    return stream_->samples;
}

// Counts whole frames; a trailing partial frame is left out.
std::int64_t MonitorRecorder::Frames() const {
    std::lock_guard lock(stream_->mutex);
    return static_cast<std::int64_t>(stream_->samples.size() / kServerChannels);
}

// Converts the stream's time to frames, so 500000 µs at 48000 Hz gives 24000. Returns -1 after
// Stop or while the time is unknown.
std::int64_t MonitorRecorder::PlayedFrames() const {
    Stream& st = *stream_;
    if (!st.loop || !st.stream) return -1;
    pa_threaded_mainloop_lock(st.loop);
    pa_usec_t usec = 0;
    const bool known = pa_stream_get_time(st.stream, &usec) == 0;
    pa_threaded_mainloop_unlock(st.loop);
    return known ? static_cast<std::int64_t>(usec * kServerRate / 1000000) : -1;
}

// ---- a signal into a sink

struct SignalSource::Stream {
    pa_simple* s = nullptr;
    ~Stream() {
        if (s) pa_simple_free(s);
    }
};

// On failure error_ is set and no thread is started, so the destructor has nothing to join.
SignalSource::SignalSource(const SoundServer& server, const std::string& sink) : stream_(new Stream) {
    const pa_sample_spec spec = Spec();
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // A fifth of a second ahead: a busy computer must not leave the signal with holes.
    attr.tlength = static_cast<std::uint32_t>(kServerRate / 5 * kFrameBytes);
    // -1 lets the server choose prebuf and minreq.
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    int err = 0;
    stream_->s =
        pa_simple_new(nullptr, "lumo-test", PA_STREAM_PLAYBACK, sink.c_str(), "signal", &spec, nullptr, &attr, &err);
    if (!stream_->s) {
        error_ = std::string("nothing can be played into ") + sink + ": " + pa_strerror(err);
        return;
    }
    thread_ = std::thread([this] { Run(); });
    server.Restart(sink);
}

// Run checks stop_ only between pieces, and pa_simple_write blocks, so the join can wait for one
// more write.
SignalSource::~SignalSource() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

// Replaces any signal still playing and starts again from its first sample; an empty signal counts
// as done at once.
void SignalSource::Play(std::vector<float> interleaved) {
    std::lock_guard lock(mutex_);
    signal_ = std::move(interleaved);
    next_ = 0;
    done_ = signal_.empty();
}

// Every 5 ms piece is zeroed first and then filled from next_, so after the signal ends the sink
// keeps getting silence. The loop ends on the first failed write.
void SignalSource::Run() {
    std::vector<float> piece(kServerRate / 200 * kServerChannels);
    while (!stop_) {
        std::fill(piece.begin(), piece.end(), 0.0f);
        {
            std::lock_guard lock(mutex_);
            // When the signal is used up this difference is 0, so n is 0 and done_ stays as it
            // was.
            const std::size_t n = std::min(piece.size(), signal_.size() - next_);
            std::copy_n(signal_.begin() + static_cast<std::ptrdiff_t>(next_), n, piece.begin());
            next_ += n;
            if (n > 0 && next_ == signal_.size()) done_ = true;
        }
        int err = 0;
        if (pa_simple_write(stream_->s, piece.data(), piece.size() * sizeof(float), &err) < 0) break;
    }
}

// ---- signals

std::vector<std::vector<float>> ToneAndSweep(std::int64_t frames, int rate) {
    // Plane 0 is a 441 Hz tone and plane 1 an exponential sweep, both at half amplitude. The phase
    // integrates f0·e^(k·t/T), so the frequency is 40 Hz at t=0 and, since e^k = f1/f0, 16000 Hz
    // at t=T.
    std::vector<std::vector<float>> planes(2, std::vector<float>(static_cast<std::size_t>(frames)));
    const double f0 = 40, f1 = 16000, seconds = static_cast<double>(frames) / rate, k = std::log(f1 / f0);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        planes[0][static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 441.0 * t));
        const double phase = 2 * M_PI * f0 * seconds / k * (std::exp(t / seconds * k) - 1);
        planes[1][static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(phase));
    }
    return planes;
}

// Takes the length from plane 0 and expects every plane to match it: {a0,a1} and {b0,b1} give a0
// b0 a1 b1.
std::vector<float> Interleave(const std::vector<std::vector<float>>& planes) {
    const std::size_t channels = planes.size(), n = planes.empty() ? 0 : planes[0].size();
    std::vector<float> out(n * channels);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < channels; ++c) out[i * channels + c] = planes[c][i];
    return out;
}

// Compares float values exactly, with no tolerance.
SignalMatch FindSignal(const std::vector<float>& recorded, const std::vector<float>& signal) {
    SignalMatch m;
    constexpr std::size_t ch = kServerChannels;
    m.frames = static_cast<std::int64_t>(signal.size() / ch);
    // The first frames that are not silence are the key to where the signal begins.
    std::size_t keyStart = 0;
    while (keyStart < signal.size() && signal[keyStart] == 0.0f) ++keyStart;
    // Rounds down to a frame boundary: with two channels, a first nonzero sample at 5 starts the
    // key at 4. The key is at most 64 frames long.
    keyStart -= keyStart % ch;
    const std::size_t keyLength = std::min<std::size_t>(64 * ch, signal.size() - keyStart);
    // A signal that is silence throughout has no key and is never found.
    if (keyLength == 0 || recorded.size() < keyLength) return m;
    auto key = signal.begin() + static_cast<std::ptrdiff_t>(keyStart);
    for (std::size_t at = 0; at + keyLength <= recorded.size(); at += ch) {
        if (!std::equal(key, key + static_cast<std::ptrdiff_t>(keyLength),
                        recorded.begin() + static_cast<std::ptrdiff_t>(at)))
            continue;
        // A match before keyStart would put the signal's start before the recording's, so it is
        // skipped.
        if (at < keyStart) continue;
        m.found = true;
        // With two channels, a key found at sample 1000 with keyStart 4 gives offset 498.
        m.offset = static_cast<std::int64_t>((at - keyStart) / ch);
        break;
    }
    if (!m.found) return m;
    const std::size_t base = static_cast<std::size_t>(m.offset) * ch;
    // Finds the first frame that differs, or that the recording ends before.
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (base + i >= recorded.size() || recorded[base + i] != signal[i]) {
            m.firstWrong = static_cast<std::int64_t>(i / ch);
            break;
        }
    }
    m.matched = m.firstWrong < 0 ? m.frames : m.firstWrong;
    if (m.firstWrong < 0) return m;
    // On from the first difference, over stretches of silence and what was dropped after them.
    auto silent = [&](std::size_t at) {
        return at * ch + 1 < recorded.size() && recorded[at * ch] == 0.0f && recorded[at * ch + 1] == 0.0f;
    };
    auto same = [&](std::size_t frame, std::size_t at) {
        return at * ch + 1 < recorded.size() && recorded[at * ch] == signal[frame * ch] &&
               recorded[at * ch + 1] == signal[frame * ch + 1];
    };
    const std::size_t frames = static_cast<std::size_t>(m.frames);
    // Sixteen frames in a row, so a resumption is not found by chance.
    auto resumes = [&](std::size_t frame, std::size_t at) {
        // Near the signal's end fewer than 16 frames remain, and only those are compared.
        for (std::size_t k = 0; k < 16 && frame + k < frames; ++k)
            if (!same(frame + k, at + k)) return false;
        return true;
    };
    // i walks signal frames and j recorded frames.
    std::size_t i = static_cast<std::size_t>(m.firstWrong), j = static_cast<std::size_t>(m.offset) + i;
    while (i < frames) {
        if (same(i, j)) {
            ++i;
            ++j;
            continue;
        }
        const std::size_t from = j;
        while (silent(j)) ++j;
        // A difference with no silence before it is not a dropout, so the walk ends with the gaps
        // found so far and ranDry left false.
        if (j == from) return m;
        std::size_t k = i;
        // Searches up to kServerRate signal frames, one second, for the place where the recording
        // resumes.
        const std::size_t limit = std::min(frames, i + kServerRate);
        while (k < limit && !resumes(k, j)) ++k;
        if (k == limit) return m;
        // Records where the break falls in the signal, how many silent frames were recorded, and
        // how many signal frames were lost.
        m.gaps.push_back({static_cast<std::int64_t>(i), static_cast<std::int64_t>(j - from),
                          static_cast<std::int64_t>(k - i)});
        i = k;
    }
    // Set only when the walk reaches the signal's end with every difference explained by a gap.
    m.ranDry = true;
    return m;
}

// Walks the gaps in order. With offset 100 and a gap {at 50, silence 10, dropped 20}: recorded 120
// gives frame 20, recorded 155 falls in the silence and gives -1, and recorded 170 gives 70 + 10 =
// 80.
std::int64_t SignalMatch::SignalFrameAt(std::int64_t recordedFrame) const {
    std::int64_t frame = 0, at = offset;
    for (const Gap& g : gaps) {
        if (recordedFrame < at + (g.at - frame)) break;
        at += g.at - frame;
        if (recordedFrame < at + g.silence) return -1;
        at += g.silence;
        frame = g.at + g.dropped;
    }
    const std::int64_t f = frame + (recordedFrame - at);
    return f >= 0 && f < frames ? f : -1;
}

std::vector<double> PositionErrorsMs(const std::vector<std::pair<std::int64_t, std::int64_t>>& readings,
                                     const SignalMatch& m) {
    std::vector<double> errors;
    for (const auto& [given, played] : readings) {
        // Each reading pairs a reported position with a recorded frame; a negative recorded frame
        // means its time was unknown.
        const std::int64_t heard = played < 0 ? -1 : m.SignalFrameAt(played);
        const bool nearGap = std::any_of(m.gaps.begin(), m.gaps.end(), [&](const SignalMatch::Gap& g) {
            return heard >= g.at && heard < g.at + g.dropped + kServerRate / 10;
        });
        // Skips readings whose frame is unknown or 0, and those from a gap's start through a tenth
        // of a second after the frames it dropped.
        if (heard <= 0 || nearGap) continue;
        // Positive when the reported position is ahead of what was heard: 4800 frames ahead at
        // 48000 Hz is 100 ms.
        errors.push_back(static_cast<double>(given - heard) * 1000.0 / kServerRate);
    }
    return errors;
}

// Puts the match into words for a failing test's message; the gaps are listed only when the stream
// ran dry.
std::string SignalMatch::Describe() const {
    std::ostringstream s;
    if (!found) {
        s << "the signal's first frames were not recorded";
        return s.str();
    }
    s << "signal at recorded frame " << offset << ": " << matched << " of " << frames << " frames equal";
    if (firstWrong >= 0) s << ", the first wrong one is frame " << firstWrong;
    if (ranDry) {
        s << "; the stream ran dry:";
        for (const Gap& g : gaps)
            s << " " << g.silence << " frames of silence before frame " << g.at << " (" << g.dropped
              << " dropped);";
    }
    return s.str();
}

} // namespace soundtest
