#include "platform/devices/ServerDevices.h"

#include "platform/devices/FrameRing.h"
#include "platform/devices/SoundStream.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <errno.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::devices {

namespace {

using Clock = std::chrono::steady_clock;

// A server that takes this long to answer does not answer.
constexpr auto kAnswerWithin = std::chrono::seconds(3);
// How long a server that was silent gets to show it answers again before a reading says it
// does not (its answer to the waiting connection may be on its way).
constexpr auto kGrace = std::chrono::milliseconds(100);
// How long a list read waits for another thread that is already asking the server.
constexpr auto kBriefly = std::chrono::milliseconds(250);
// A stream its server has not moved on this long, its device not suspended: the server does
// not answer.
constexpr std::int64_t kSilentNs = 3'000'000'000;
// After this long unmoved a stream asks the server where it is, and whether its device is
// suspended.
constexpr std::int64_t kAskAfterNs = 300'000'000;
// How often the loop watches each stream.
constexpr pa_usec_t kWatchEveryUs = 100'000;
// How far the window carries the heard position on from the server's last timing.
constexpr std::int64_t kCarryOnNs = 100'000'000;
// What the server holds of a playback stream, and takes in before handing a recording's on.
constexpr pa_usec_t kPlaybackLatencyUs = 50'000;
constexpr pa_usec_t kRecordingFragmentUs = 20'000;

std::atomic<std::int64_t> reconnectIntervalMs{30'000};

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

const char* ProgramName() {
    return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name
                                                                           : "sound devices";
}

// One connection to the server, run on a thread of the library's. Every wait on it has a
// limit of ours.
class Link {
public:
    Link() : loop_(pa_threaded_mainloop_new()) {
        if (!loop_) return;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), ProgramName());
        if (context_) pa_context_set_state_callback(context_, [](pa_context*, void* self) { Poke(self); }, this);
    }
    ~Link() {
        if (!loop_) return;
        if (started_) pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    struct Lock {
        explicit Lock(const Link& l) : loop(l.loop_) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        pa_threaded_mainloop* loop;
    };

    // Starts connecting, without starting a server; false when that failed at once.
    bool Start() {
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        started_ = pa_threaded_mainloop_start(loop_) >= 0;
        return started_;
    }

    pa_context* Context() const { return context_; }
    pa_context_state_t State() const { return pa_context_get_state(context_); }
    bool Good() const { return PA_CONTEXT_IS_GOOD(State()); }
    bool Ready() const { return State() == PA_CONTEXT_READY; }
    const pa_mainloop_api* Api() const { return pa_threaded_mainloop_get_api(loop_); }
    Clock::time_point Made() const { return made_; }

    // With the lock held, never on the loop's thread: lets the loop run until `done`, the
    // connection breaks or the deadline passes.
    template <typename Done>
    bool Wait(Done done, Clock::time_point deadline) {
        while (!done()) {
            if (!Good() || Clock::now() >= deadline) return done();
            const std::uint64_t seen = events_.load();
            pa_threaded_mainloop_unlock(loop_);
            {
                std::unique_lock lock(mutex_);
                changed_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)),
                                    [&] { return events_.load() != seen; });
            }
            pa_threaded_mainloop_lock(loop_);
        }
        return true;
    }
    // With the lock held: waits for `op` (taken over) to finish; false when it did not in time.
    bool Finish(pa_operation* op, Clock::time_point deadline) {
        if (!op) return false;
        WakeOn(op);
        const bool done = Wait([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, deadline);
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }
    void WakeOn(pa_operation* op) {
        pa_operation_set_state_callback(op, [](pa_operation*, void* self) { Poke(self); }, this);
    }

    // On the loop's thread: something happened that a waiter may be waiting for.
    static void Poke(void* self) {
        auto& l = *static_cast<Link*>(self);
        {
            std::lock_guard lock(l.mutex_);
            ++l.events_;
        }
        l.changed_.notify_all();
    }

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
    Clock::time_point made_ = Clock::now();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<std::uint64_t> events_{0};
};

DeviceCaps CapsOf(const std::string& name, const char* description, const pa_sample_spec& spec) {
    DeviceCaps caps;
    caps.name = description && *description ? description : name;
    caps.formats = kEverySixteenBitFormat; // the server resamples and remixes
    caps.channels = spec.channels;
    return caps;
}

// The sink the server makes up when it has no output left (and its monitor), which plays
// nowhere: PulseAudio's and PipeWire's "Dummy Output".
bool IsDummy(const char* name) {
    return name && (std::strcmp(name, "auto_null") == 0 || std::strcmp(name, "auto_null.monitor") == 0);
}

// What one reading of the lists collects, from the library's callbacks.
struct Collected {
    Link* link = nullptr;
    server::Devices devices;
    std::string defaultSink, defaultSource;
    int pending = 3;
    bool failed = false;

    template <typename Info>
    static void Add(const Info* info, int eol, void* self, Direction d) {
        auto& r = *static_cast<Collected*>(self);
        if (eol != 0) {
            if (eol < 0) r.failed = true;
            --r.pending;
            Link::Poke(r.link);
            return;
        }
        auto& caps = d == Direction::Output ? r.devices.list.outputs : r.devices.list.inputs;
        auto& names = d == Direction::Output ? r.devices.sinks : r.devices.sources;
        if (!info || !info->name || IsDummy(info->name) || caps.size() >= kMaxDevicesPerKind) return;
        names.emplace_back(info->name);
        caps.push_back(CapsOf(names.back(), info->description, info->sample_spec));
    }
    static void Sink(pa_context*, const pa_sink_info* i, int eol, void* self) { Add(i, eol, self, Direction::Output); }
    static void Source(pa_context*, const pa_source_info* i, int eol, void* self) { Add(i, eol, self, Direction::Input); }
    static void Server(pa_context*, const pa_server_info* i, void* self) {
        auto& r = *static_cast<Collected*>(self);
        if (i) {
            r.defaultSink = i->default_sink_name ? i->default_sink_name : "";
            r.defaultSource = i->default_source_name ? i->default_source_name : "";
        } else {
            r.failed = true;
        }
        --r.pending;
        Link::Poke(r.link);
    }
};

int PlaceOf(const std::vector<std::string>& names, const std::string& name) {
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

enum class Asked { Answered, Failed, TimedOut };

// With the link's lock held: the server's sinks, sources and defaults.
Asked Ask(Link& link, Collected& r, Clock::time_point deadline) {
    r.link = &link;
    pa_context* c = link.Context();
    pa_operation* ops[] = {pa_context_get_server_info(c, &Collected::Server, &r),
                           pa_context_get_sink_info_list(c, &Collected::Sink, &r),
                           pa_context_get_source_info_list(c, &Collected::Source, &r)};
    const bool all = std::all_of(std::begin(ops), std::end(ops), [](pa_operation* op) { return op != nullptr; });
    const bool answered = all && link.Wait([&] { return r.pending == 0; }, deadline);
    for (pa_operation* op : ops)
        if (op) {
            if (!answered) pa_operation_cancel(op);
            pa_operation_unref(op);
        }
    if (answered && !r.failed) {
        r.devices.list.defaultOutput = PlaceOf(r.devices.sinks, r.defaultSink);
        r.devices.list.defaultInput = PlaceOf(r.devices.sources, r.defaultSource);
        return Asked::Answered;
    }
    return link.Good() && !answered ? Asked::TimedOut : Asked::Failed;
}

// The program's one connection to the server, and whether the server has stopped answering.
struct ServerState {
    std::timed_mutex mutex; // one asker at a time
    std::atomic<std::int64_t> askingSinceNs{0};
    std::shared_ptr<Link> link;
    bool silent = false;
    // Once a connected server went silent: a question it answers when it answers again.
    struct Probe {
        pa_operation* op = nullptr;
        int answer = 0; // 1: answered, -1: the library gave up on it
    };
    std::shared_ptr<Probe> probe;
    Clock::time_point lastConnect{};

    // With `mutex` and the link's lock held.
    void DropProbe() {
        if (probe && probe->op) {
            pa_operation_cancel(probe->op);
            pa_operation_unref(probe->op);
        }
        probe.reset();
    }
    // With `mutex` held.
    void DropLink() {
        if (link) {
            Link::Lock lock(*link);
            DropProbe();
        }
        link.reset();
    }
};

// Never destroyed: streams on other threads may outlive the program's static objects.
ServerState& S() {
    static auto* s = new ServerState;
    return *s;
}

class Asking {
public:
    explicit Asking(ServerState& s) : s_(s) { s_.askingSinceNs = SteadyNs(); }
    ~Asking() { s_.askingSinceNs = 0; }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

private:
    ServerState& s_;
};

// With s.mutex and the link's lock held, the link connected: whether the server answers on it
// again, asked once and waited for a moment.
bool AnswersAgain(ServerState& s, Link& l) {
    if (s.probe && s.probe->answer < 0) s.DropProbe(); // the library gave up on that one: ask anew
    if (!s.probe) {
        auto probe = std::make_shared<ServerState::Probe>();
        probe->op = pa_context_get_server_info(
            l.Context(),
            [](pa_context*, const pa_server_info* i, void* self) {
                static_cast<ServerState::Probe*>(self)->answer = i ? 1 : -1;
            },
            probe.get());
        if (!probe->op) return false;
        l.WakeOn(probe->op);
        s.probe = std::move(probe);
    }
    auto& probe = *s.probe;
    l.Wait([&] { return probe.answer != 0; }, Clock::now() + kGrace);
    if (probe.answer <= 0) return false;
    s.DropProbe();
    return true;
}

// The server's socket when it is reached through one (PULSE_SERVER "unix:/…" or "/…", else its
// usual place in the runtime folder); empty when it is named otherwise.
std::string ServerSocket() {
    if (const char* v = std::getenv("PULSE_SERVER"); v && *v) {
        std::string path = v;
        if (path.rfind("unix:", 0) == 0) path.erase(0, 5);
        return !path.empty() && path.front() == '/' && path.find_first_of(" \t") == std::string::npos ? path : "";
    }
    if (const char* r = std::getenv("PULSE_RUNTIME_PATH"); r && *r) return std::string(r) + "/native";
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return std::string(x) + "/pulse/native";
    return {};
}

// After a refusal: whether anything still listens at the server's socket (a hung server whose
// queue of connections is full refuses too), nothing does (it was killed, or ended), or that
// cannot be told (a server not reached through a socket of its own).
enum class Listener { Something, Nothing, Unknown };
Listener AtTheSocket() {
    const std::string path = ServerSocket();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return Listener::Unknown;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Listener::Unknown;
    const bool gone = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                      (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return gone ? Listener::Nothing : Listener::Something;
}

// With s.mutex held: whether s.link is a connection the server answers on now, making one
// when there is none. Only one connection waits for a silent server, and it is replaced, when
// next asked, no sooner than the reconnect interval after it was made.
server::Status Usable(ServerState& s, Clock::time_point deadline) {
    using server::Status;
    const auto interval = std::chrono::milliseconds(reconnectIntervalMs.load());
    if (s.silent) {
        bool gone = false, waiting = false;
        if (s.link) {
            Link& l = *s.link;
            Link::Lock lock(l);
            if (l.Ready()) {
                if (AnswersAgain(s, l)) {
                    s.silent = false;
                    return Status::Answered;
                }
                waiting = l.Good();
            } else if (l.Good()) {
                if (l.Wait([&] { return l.Ready(); }, Clock::now() + kGrace)) {
                    s.silent = false;
                    return Status::Answered;
                }
                waiting = l.Good() && Clock::now() - l.Made() < interval;
            }
            // A connection that breaks, rather than times out, has lost its server.
            gone = !l.Good() && pa_context_errno(l.Context()) == PA_ERR_CONNECTIONTERMINATED;
        }
        if (waiting) return Status::NotAnswering;
        s.DropLink();
        if (gone) s.silent = false;
        else if (Clock::now() - s.lastConnect < interval) return Status::NotAnswering;
    }
    if (s.link) {
        Link::Lock lock(*s.link);
        if (s.link->Ready()) return Status::Answered;
    }
    s.DropLink();
    const bool wasSilent = s.silent;
    // Refused: no server, unless something still listens at its socket (a hung server's
    // queue of connections is full), for a process that never reached it as for one that did.
    auto refused = [&] {
        const Listener at = AtTheSocket();
        if (at == Listener::Something || (wasSilent && at == Listener::Unknown)) {
            s.silent = true;
            return Status::NotAnswering;
        }
        s.silent = false;
        return Status::NoServer;
    };
    auto l = std::make_shared<Link>();
    s.lastConnect = Clock::now();
    if (!l->Start()) return refused();
    Link::Lock lock(*l);
    if (l->Wait([&] { return l->Ready(); }, wasSilent ? Clock::now() + kGrace : deadline)) {
        s.link = std::move(l);
        s.silent = false;
        return Status::Answered;
    }
    if (!l->Good()) return refused();
    // It is there but does not answer: this connection goes on waiting for it.
    s.link = std::move(l);
    s.silent = true;
    return Status::NotAnswering;
}

// Takes the one asker's place; false when `briefly` and another thread asking a silent server
// holds it too long.
bool TakeTurn(ServerState& s, std::unique_lock<std::timed_mutex>& turn, bool briefly) {
    if (!briefly) {
        turn.lock();
        return true;
    }
    while (!turn.try_lock_for(std::chrono::milliseconds(10))) {
        const std::int64_t since = s.askingSinceNs.load();
        if (since != 0 && SteadyNs() - since > std::chrono::nanoseconds(kBriefly).count()) return false;
    }
    return true;
}

// ---- streams

// A stream on the server. The library's loop thread only copies between the server and the
// stream's ring, and watches the stream on a timer of its own; the caller's fill or take runs
// on the stream's own thread (StreamWorker), and the window's calls read what the loop
// published. So nothing the caller does holds the loop, and nothing the server does holds
// the caller.
class ServerStream final : public SoundStream {
public:
    ServerStream(std::shared_ptr<Link> link, const StreamRequest& r, std::string device)
        : link_(std::move(link)), request_(r), device_(std::move(device)),
          ring_(RingFrames(r), r.channels),
          worker_(request_, ring_, r.channels, ChunkFrames(r),
                  r.direction == Direction::Output ? ChunkFrames(r) * kTargetChunks : 0, [this] { Filled(); }) {}
    ~ServerStream() override { Close(); }
    ServerStream(const ServerStream&) = delete;
    ServerStream& operator=(const ServerStream&) = delete;

    // With the link's lock held.
    Asked Connect(Clock::time_point deadline, std::string& why) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(request_.rate),
                                  static_cast<std::uint8_t>(request_.channels)};
        if (!pa_sample_spec_valid(&spec)) {
            why = "the sound server takes no such format";
            return Asked::Failed;
        }
        frameBytes_ = pa_frame_size(&spec);
        const bool playback = request_.direction == Direction::Output;
        if (playback) {
            // The stream's thread says when it put frames in the ring, without waiting.
            wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            const pa_mainloop_api* api = link_->Api();
            if (wakeFd_ < 0 || !(wakeEvent_ = api->io_new(const_cast<pa_mainloop_api*>(api), wakeFd_, PA_IO_EVENT_INPUT,
                                                         &ServerStream::OnWake, this))) {
                why = std::strerror(errno);
                return Asked::Failed;
            }
        }
        // Filled ahead, so the server's first request finds the audio there.
        if (!worker_.Start(why)) return Asked::Failed;
        stream_ = pa_stream_new(link_->Context(), playback ? "Playback" : "Recording", &spec, nullptr);
        if (!stream_) {
            why = pa_strerror(pa_context_errno(link_->Context()));
            return Asked::Failed;
        }
        pa_stream_set_state_callback(stream_, &ServerStream::OnState, this);
        pa_stream_set_moved_callback(stream_, &ServerStream::OnMoved, this);
        pa_stream_set_latency_update_callback(stream_, &ServerStream::OnTiming, this);
        if (playback) pa_stream_set_write_callback(stream_, &ServerStream::OnWrite, this);
        else pa_stream_set_read_callback(stream_, &ServerStream::OnRead, this);
        pa_buffer_attr attr;
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
        if (playback) attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackLatencyUs, &spec));
        else attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kRecordingFragmentUs, &spec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        const char* device = device_.empty() ? nullptr : device_.c_str();
        const int e = playback ? pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr)
                               : pa_stream_connect_record(stream_, device, &attr, flags);
        if (e < 0) {
            why = pa_strerror(pa_context_errno(link_->Context()));
            return Asked::Failed;
        }
        const bool settled = link_->Wait([&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) ||
                                                      pa_stream_get_state(stream_) == PA_STREAM_READY; },
                                         deadline);
        if (settled && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            deviceIndex_ = pa_stream_get_device_index(stream_);
            movedNs_ = answeredNs_ = SteadyNs();
            watch_ = pa_context_rttime_new(link_->Context(), pa_rtclock_now() + kWatchEveryUs, &ServerStream::OnWatch,
                                           this);
            if (!watch_) {
                why = pa_strerror(pa_context_errno(link_->Context()));
                return Asked::Failed;
            }
            if (playback) Copy();
            return Asked::Answered;
        }
        if (!settled && link_->Good()) return Asked::TimedOut;
        why = pa_strerror(pa_context_errno(link_->Context()));
        return Asked::Failed;
    }

    std::int64_t FramesHeard() const override {
        if (request_.direction == Direction::Input) return worker_.Moved();
        std::int64_t frame = 0, at = 0;
        bool moving = false;
        for (;;) {
            const std::uint64_t s1 = clockSeq_.load(std::memory_order_acquire);
            if (s1 & 1) continue;
            frame = clockFrame_.load(std::memory_order_relaxed);
            at = clockNs_.load(std::memory_order_relaxed);
            moving = clockMoving_.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (clockSeq_.load(std::memory_order_relaxed) == s1) break;
        }
        if (moving) {
            // Carried on from the server's last timing as it would, a little way only.
            const std::int64_t since = std::clamp<std::int64_t>(SteadyNs() - at, 0, kCarryOnNs);
            frame += static_cast<std::int64_t>(static_cast<double>(since) * request_.rate / 1e9);
        }
        return std::min(frame, written_.load(std::memory_order_relaxed));
    }

    std::optional<std::string> Failure() const override {
        switch (failure_.load(std::memory_order_acquire)) {
        case Ending::None: return std::nullopt;
        case Ending::ServerGone: return std::string("the sound server has gone away");
        case Ending::DeviceGone: return std::string("its device on the sound server has gone away");
        case Ending::Silent: return std::string("the sound server does not answer");
        case Ending::Unknown: return std::string("the sound server ended it");
        }
        return std::string();
    }

private:
    enum class Ending { None, ServerGone, DeviceGone, Silent, Unknown };

    // A playback's ring is filled in chunks of 10 ms and kept 100 ms ahead of what the server
    // holds, so a stream's thread the computer is slow to wake does not leave it dry; a
    // recording's ring holds two seconds for a take that falls behind.
    static constexpr std::size_t kTargetChunks = 10;
    static std::size_t ChunkFrames(const StreamRequest& r) { return static_cast<std::size_t>(std::max(r.rate / 100, 1)); }
    static std::size_t RingFrames(const StreamRequest& r) {
        return r.direction == Direction::Output ? ChunkFrames(r) * (kTargetChunks + 1)
                                                : static_cast<std::size_t>(std::max(r.rate, 1)) * 2;
    }

    // First failure wins; the window reads it.
    void End(Ending why) {
        Ending none = Ending::None;
        failure_.compare_exchange_strong(none, why, std::memory_order_acq_rel);
    }

    // On the stream's thread: frames went into the ring.
    void Filled() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
    }

    void Close() {
        if (stream_ || watch_ || wakeEvent_) {
            Link::Lock lock(*link_);
            for (pa_operation** op : {&timing_, &check_})
                if (*op) {
                    pa_operation_cancel(*op);
                    pa_operation_unref(*op);
                    *op = nullptr;
                }
            const pa_mainloop_api* api = link_->Api();
            if (watch_) api->time_free(watch_);
            if (wakeEvent_) api->io_free(wakeEvent_);
            watch_ = nullptr;
            wakeEvent_ = nullptr;
            if (stream_) {
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_set_moved_callback(stream_, nullptr, nullptr);
                pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
                pa_stream_set_write_callback(stream_, nullptr, nullptr);
                pa_stream_set_read_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
        }
        // The server's side is closed: what remains is this stream's own fill or take.
        worker_.Stop();
        if (wakeFd_ >= 0) ::close(wakeFd_);
        wakeFd_ = -1;
    }

    // ---- on the loop's thread

    // Copies what the ring holds to the server, as much as it asks for.
    void Copy() {
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        std::size_t wanted = pa_stream_writable_size(stream_);
        if (wanted == static_cast<std::size_t>(-1)) return;
        while (wanted >= frameBytes_) {
            const std::size_t ready = ring_.Ready();
            if (ready == 0) {
                // The server waits for us, not we for it.
                movedNs_ = SteadyNs();
                break;
            }
            void* data = nullptr;
            std::size_t n = std::min(wanted, ready * frameBytes_);
            if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data) break;
            const std::size_t frames = std::min(n, wanted) / frameBytes_;
            if (frames == 0) {
                pa_stream_cancel_write(stream_);
                break;
            }
            const std::size_t got = ring_.Read(static_cast<float*>(data), std::min(frames, ready));
            if (pa_stream_write(stream_, data, got * frameBytes_, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            written_.fetch_add(static_cast<std::int64_t>(got), std::memory_order_relaxed);
            wanted -= got * frameBytes_;
        }
        worker_.Wake();
        Publish();
    }

    // The frame heard now, by the server's timing, for the window to read.
    void Publish() {
        pa_usec_t t = 0;
        if (!stream_ || pa_stream_get_time(stream_, &t) != 0) return;
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        const bool moving = info && info->playing && pa_stream_is_suspended(stream_) != 1 &&
                            pa_stream_is_corked(stream_) != 1;
        const auto frame = static_cast<std::int64_t>(static_cast<double>(t) * request_.rate / 1e6);
        clockSeq_.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        clockFrame_.store(std::max(frame, clockFrame_.load(std::memory_order_relaxed)), std::memory_order_relaxed);
        clockNs_.store(SteadyNs(), std::memory_order_relaxed);
        clockMoving_.store(moving, std::memory_order_relaxed);
        clockSeq_.fetch_add(1, std::memory_order_release);
    }

    // The stream is alive while the server moves it on, or while its device is suspended and
    // the server says so; a stream unmoved this long otherwise has a server that does not
    // answer, whatever else it still answers.
    void Watch() {
        if (!stream_ || failure_.load() != Ending::None || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        const std::int64_t now = SteadyNs();
        if (request_.direction == Direction::Output) {
            const std::size_t wanted = pa_stream_writable_size(stream_);
            if (ring_.Ready() == 0 && wanted != static_cast<std::size_t>(-1) && wanted >= frameBytes_) movedNs_ = now;
            Publish();
        }
        const bool suspended = pa_stream_is_suspended(stream_) == 1;
        if (now - movedNs_ > kSilentNs && !(suspended && now - answeredNs_ < kSilentNs)) {
            End(Ending::Silent);
            NoteSilent();
            return;
        }
        // Unmoved a while: ask the server where the stream is (and whether its device sleeps).
        if (now - movedNs_ > kAskAfterNs && now - answeredNs_ > kAskAfterNs && !timing_) {
            timing_ = pa_stream_update_timing_info(
                stream_,
                [](pa_stream*, int success, void* self) {
                    auto& me = *static_cast<ServerStream*>(self);
                    if (success) me.Answered();
                    pa_operation_unref(me.timing_);
                    me.timing_ = nullptr;
                },
                this);
        }
    }

    // The server told where the stream is: did it move on?
    void Answered() {
        answeredNs_ = SteadyNs();
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        if (!info) return;
        const std::int64_t index = request_.direction == Direction::Output ? info->read_index : info->write_index;
        if (index != lastIndex_) {
            lastIndex_ = index;
            movedNs_ = answeredNs_;
        }
        if (request_.direction == Direction::Output) Publish();
    }

    // The server stopped answering under the stream: the next stream need not wait to find out.
    void NoteSilent() const {
        ServerState& s = S();
        std::unique_lock turn(s.mutex, std::try_to_lock);
        if (turn && s.link == link_) s.silent = true;
    }

    static ServerStream& Me(void* self) { return *static_cast<ServerStream*>(self); }

    static void OnWatch(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* self) {
        auto& me = Me(self);
        me.Watch();
        pa_context_rttime_restart(me.link_->Context(), e, pa_rtclock_now() + kWatchEveryUs);
    }
    static void OnWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
        std::uint64_t n = 0;
        [[maybe_unused]] const auto r = ::read(fd, &n, sizeof n);
        Me(self).Copy();
    }
    static void OnWrite(pa_stream*, std::size_t, void* self) { Me(self).Copy(); }

    // What the server recorded goes into the ring for the stream's thread; what does not fit
    // (a take that fell two seconds behind) is lost.
    static void OnRead(pa_stream* s, std::size_t, void* self) {
        auto& me = Me(self);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            std::size_t n = 0;
            if (pa_stream_peek(s, &data, &n) < 0 || n == 0) break;
            // A hole the server left reads as silence, so the take keeps its length.
            const std::size_t frames = std::min(n / me.frameBytes_, me.ring_.Space());
            me.ring_.Write(static_cast<const float*>(data), frames);
            pa_stream_drop(s);
        }
        me.movedNs_ = SteadyNs();
        me.worker_.Wake();
    }
    static void OnTiming(pa_stream*, void* self) { Me(self).Answered(); }

    static void OnState(pa_stream* s, void* self) {
        auto& me = Me(self);
        Link::Poke(me.link_.get());
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(s)) || me.failure_.load() != Ending::None) return;
        if (!me.link_->Good()) {
            me.End(Ending::ServerGone);
            return;
        }
        // The server ended the stream (its last sink was taken away, say): whether its
        // device is still there says why.
        if (me.deviceIndex_ == PA_INVALID_INDEX || me.check_ || !me.AskForDevice(me.deviceIndex_))
            me.End(Ending::Unknown);
    }

    // Asks whether the device at `index` is still there; Found answers.
    bool AskForDevice(std::uint32_t index) {
        leftStillThere_ = false;
        pa_context* c = link_->Context();
        check_ = request_.direction == Direction::Output
                     ? pa_context_get_sink_info_by_index(c, index, &ServerStream::Found<pa_sink_info>, this)
                     : pa_context_get_source_info_by_index(c, index, &ServerStream::Found<pa_source_info>, this);
        return check_ != nullptr;
    }

    // The stream was moved: by the user, or by the server because its chosen device went
    // away. Only in the second case does the stream end, before it is heard much elsewhere.
    static void OnMoved(pa_stream* s, void* self) {
        auto& me = Me(self);
        me.movedNs_ = SteadyNs();
        const std::uint32_t left = me.deviceIndex_;
        me.deviceIndex_ = pa_stream_get_device_index(s);
        if (me.device_.empty()) {
            // The server's default is followed, but not onto a sink that plays nowhere: then
            // the last real output has gone.
            if (IsDummy(pa_stream_get_device_name(s))) {
                me.End(Ending::DeviceGone);
                pa_operation* cork = pa_stream_cork(s, 1, nullptr, nullptr);
                if (cork) pa_operation_unref(cork);
            }
            return;
        }
        if (left == PA_INVALID_INDEX || me.check_) return;
        me.AskForDevice(left);
    }

    // The answer about the device the stream was moved from, or was on when it ended.
    template <typename Info>
    static void Found(pa_context*, const Info* info, int eol, void* self) {
        auto& me = Me(self);
        if (eol == 0 && info) {
            me.leftStillThere_ = true;
            return;
        }
        const bool ended = !PA_STREAM_IS_GOOD(pa_stream_get_state(me.stream_));
        if (!me.leftStillThere_) {
            me.End(Ending::DeviceGone);
            pa_operation* cork = ended ? nullptr : pa_stream_cork(me.stream_, 1, nullptr, nullptr);
            if (cork) pa_operation_unref(cork);
        } else if (ended) {
            me.End(Ending::Unknown);
        }
        pa_operation_unref(me.check_);
        me.check_ = nullptr;
    }

    std::shared_ptr<Link> link_;
    StreamRequest request_;
    std::string device_; // the chosen sink or source; empty: the server's default, followed as it changes
    FrameRing ring_;
    StreamWorker worker_;
    pa_stream* stream_ = nullptr;
    std::size_t frameBytes_ = 4;
    int wakeFd_ = -1;
    pa_io_event* wakeEvent_ = nullptr;
    pa_time_event* watch_ = nullptr;
    // The loop's own.
    std::uint32_t deviceIndex_ = PA_INVALID_INDEX;
    pa_operation* timing_ = nullptr;
    pa_operation* check_ = nullptr;
    bool leftStillThere_ = false;
    std::int64_t movedNs_ = 0, answeredNs_ = 0, lastIndex_ = -1;
    // Published by the loop for the window.
    std::atomic<Ending> failure_{Ending::None};
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::uint64_t> clockSeq_{0};
    std::atomic<std::int64_t> clockFrame_{0}, clockNs_{0};
    std::atomic<bool> clockMoving_{false};
};

} // namespace

server::Reading server::ReadDevices(bool briefly) {
    ServerState& s = S();
    std::unique_lock turn(s.mutex, std::defer_lock);
    if (!TakeTurn(s, turn, briefly)) return {Status::NotAnswering, {}};
    Asking asking(s);
    const auto deadline = Clock::now() + kAnswerWithin;
    if (const Status st = Usable(s, deadline); st != Status::Answered) return {st, {}};
    const std::shared_ptr<Link> link = s.link;
    Link::Lock lock(*link);
    Collected r;
    switch (Ask(*link, r, deadline)) {
    case Asked::Answered: return {Status::Answered, std::move(r.devices)};
    case Asked::TimedOut: s.silent = true; return {Status::NotAnswering, {}};
    case Asked::Failed: break;
    }
    return {Status::NoServer, {}};
}

void server::SetReconnectInterval(std::chrono::milliseconds interval) { reconnectIntervalMs = interval.count(); }

StreamOpening server::OpenStream(const StreamRequest& request, bool& noServer) {
    using Problem = StreamOpening::Problem;
    StreamOpening opening;
    noServer = false;
    ServerState& s = S();
    std::unique_lock turn(s.mutex, std::defer_lock);
    TakeTurn(s, turn, false);
    Asking asking(s);
    const auto deadline = Clock::now() + kAnswerWithin;
    switch (Usable(s, deadline)) {
    case Status::Answered: break;
    case Status::NotAnswering: opening.problem = Problem::ServerSilent; return opening;
    case Status::NoServer: noServer = true; return opening;
    }
    const std::shared_ptr<Link> link = s.link;
    Link::Lock lock(*link);
    Collected r;
    switch (Ask(*link, r, deadline)) {
    case Asked::Answered: break;
    case Asked::TimedOut:
        s.silent = true;
        opening.problem = Problem::ServerSilent;
        return opening;
    case Asked::Failed: noServer = true; return opening;
    }
    const Direction d = request.direction;
    const DeviceList& list = r.devices.list;
    const auto& devices = list.Of(d);
    const int place = request.index == -1 ? (d == Direction::Output ? list.defaultOutput : list.defaultInput)
                                          : request.index;
    if (devices.empty() && request.index == -1) {
        opening.problem = Problem::ServerHasNone;
        return opening;
    }
    if (devices.empty() || place < -1 || place >= static_cast<int>(devices.size())) return opening;
    if (place >= 0) opening.deviceName = devices[static_cast<std::size_t>(place)].name;
    // The default device is the server's default itself, so the stream follows it when it
    // changes; a chosen one is named.
    std::string device;
    if (request.index == -1) {
        if (opening.deviceName.empty()) opening.deviceName = "the sound server's default device";
    } else {
        device = r.devices.NamesOf(d)[static_cast<std::size_t>(place)];
    }
    auto stream = std::make_unique<ServerStream>(link, request, std::move(device));
    switch (stream->Connect(deadline, opening.why)) {
    case Asked::Answered:
        opening.problem = Problem::None;
        opening.stream = std::move(stream);
        return opening;
    case Asked::TimedOut:
        s.silent = true;
        opening.problem = Problem::ServerSilent;
        break;
    case Asked::Failed: opening.problem = Problem::CannotOpen; break;
    }
    // Closed here, with the lock still held: its destructor takes it again (it nests).
    stream.reset();
    return opening;
}

} // namespace platform::devices
