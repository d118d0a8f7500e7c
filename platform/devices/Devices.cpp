#include "platform/devices/Devices.h"

#include "platform/devices/ServerDevices.h"

#include <alsa/asoundlib.h>
extern "C" { // these two lack the guard the other ALSA headers have
#include <alsa/control_plugin.h>
#include <alsa/pcm_plugin.h>
}
#include <portaudio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::devices {

namespace {

// Device numbers travel as 16-bit values; a list longer than this is cut.
constexpr std::size_t kMaxDevicesPerKind = 1000;
// A device-list file larger than this is read only this far.
constexpr std::size_t kMaxListFileBytes = 1 << 20;

struct State {
    std::mutex mutex;
    std::optional<DeviceList> fake;
    int snapshotDepth = 0;
    std::optional<DeviceList> snapshot;
    bool warnedAboutEnv = false;
};

State& S() {
    static State s;
    return s;
}

extern "C" void SilentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

// Never destroyed: the filter's thread and PortAudio's stop at exit may still take it.
std::mutex& QuietMutex() {
    static auto* m = new std::mutex;
    return *m;
}
int quietDepth = 0;
int filterDepth = 0;
int savedStderr = -1;  // the real standard error while fd 2 points elsewhere
int filterPipe = -1;   // the filter's end of the pipe; -1 until a stream first needed it
snd_lib_error_handler_t savedAlsaHandler = nullptr;

// With QuietMutex held: fd 2 to /dev/null inside a quiet scope, to the filter while a stream
// runs, else back to the real standard error.
void PointStderr() {
    std::fflush(stderr);
    if (quietDepth == 0 && filterDepth == 0) {
        if (savedStderr >= 0) {
            ::dup2(savedStderr, 2);
            ::close(savedStderr);
            savedStderr = -1;
        }
        return;
    }
    if (savedStderr < 0) savedStderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (savedStderr < 0) return;
    if (quietDepth > 0) {
        const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0) {
            ::dup2(devnull, 2);
            ::close(devnull);
        }
    } else if (filterPipe >= 0) {
        ::dup2(filterPipe, 2);
    } else {
        ::dup2(savedStderr, 2);
    }
}

// Whether a line written on standard error while a stream runs is the sound system's own:
// PortAudio's failed checks ("Expression '…' failed in 'src/…', line: N") and ALSA's lines.
bool IsSoundSystemDiagnostic(std::string_view line) {
    if (line.starts_with("Expression '") && line.find("' failed in '") != std::string_view::npos) return true;
    return line.starts_with("ALSA lib ");
}

// Reads what is written on fd 2 while a stream runs and passes on every line that is not the
// sound system's own. Runs for the rest of the process once started: a program started
// meanwhile may still hold the pipe as its standard error.
void FilterLines(int from) {
    std::string pending;
    char buffer[4096];
    auto pass = [](std::string_view text) {
        std::lock_guard lock(QuietMutex());
        const int to = savedStderr >= 0 ? savedStderr : 2;
        while (!text.empty()) {
            const ssize_t n = ::write(to, text.data(), text.size());
            if (n <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0, end;
        while ((end = pending.find('\n', start)) != std::string::npos) {
            const std::string_view line(pending.data() + start, end + 1 - start);
            if (!IsSoundSystemDiagnostic(line)) pass(line);
            start = end + 1;
        }
        pending.erase(0, start);
        if (pending.size() > sizeof buffer) {
            pass(pending);
            pending.clear();
        }
    }
    if (!pending.empty() && !IsSoundSystemDiagnostic(pending)) pass(pending);
    ::close(from);
}

// With QuietMutex held.
void StartFilter() {
    if (filterPipe >= 0) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    try {
        std::thread(FilterLines, fds[0]).detach();
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    filterPipe = fds[1];
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view NextWord(std::string_view& rest) {
    rest = Trim(rest);
    std::size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A whole number up to `highest`: decimal, or hexadecimal after "0x".
std::optional<std::uint64_t> ReadNumber(std::string_view word, std::uint64_t highest) {
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    if (word.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : word) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > highest) return std::nullopt;
    }
    return value;
}

// The formats a device is probed for.
constexpr struct {
    int rate;
    int channels;
    std::uint32_t bit;
} kProbedFormats[] = {
    {11025, 1, WAVE_FORMAT_1M16}, {11025, 2, WAVE_FORMAT_1S16}, {22050, 1, WAVE_FORMAT_2M16},
    {22050, 2, WAVE_FORMAT_2S16}, {44100, 1, WAVE_FORMAT_4M16}, {44100, 2, WAVE_FORMAT_4S16},
};

std::uint16_t ChannelsOf(std::uint32_t formats) {
    constexpr std::uint32_t stereo = WAVE_FORMAT_1S08 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2S08 |
                                     WAVE_FORMAT_2S16 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4S16;
    if (formats & stereo) return 2;
    return (formats & 0xFFF) ? 1 : 0;
}

bool Supports(const PaDeviceInfo& info, PaDeviceIndex index, Direction d, int channels,
              double rate) {
    int most = d == Direction::Output ? info.maxOutputChannels : info.maxInputChannels;
    if (channels > most) return false;
    PaStreamParameters p{};
    p.device = index;
    p.channelCount = channels;
    p.sampleFormat = paInt16;
    p.suggestedLatency =
        d == Direction::Output ? info.defaultLowOutputLatency : info.defaultLowInputLatency;
    p.hostApiSpecificStreamInfo = nullptr;
    PaError e = d == Direction::Output ? Pa_IsFormatSupported(nullptr, &p, rate)
                                       : Pa_IsFormatSupported(&p, nullptr, rate);
    return e == paFormatIsSupported;
}

DeviceCaps Probe(const PaDeviceInfo& info, PaDeviceIndex index, Direction d) {
    DeviceCaps caps;
    caps.name = info.name ? info.name : "";
    caps.hostIndex = index;
    int most = d == Direction::Output ? info.maxOutputChannels : info.maxInputChannels;
    caps.channels = static_cast<std::uint16_t>(std::min(most, 0xFFFF));
    for (const auto& f : kProbedFormats)
        if (Supports(info, index, d, f.channels, f.rate)) caps.formats |= f.bit;
    return caps;
}

// How long a caller waits for PortAudio while another thread starts it (the preparation at
// program start, say): it starts at once with a sound server that answers.
constexpr auto kPortAudioWait = std::chrono::seconds(3);

// PortAudio as the streams hold it: started while `up`, `streams` of them open.
struct PortAudioSession {
    std::timed_mutex mutex;
    std::condition_variable_any closed;
    bool up = false;
    int streams = 0;
    int closing = 0; // streams being closed on threads of their own
    // Stops it when no stream holds it; with the lock held.
    void DropIdle() {
        if (!up || streams > 0) return;
        QuietAudioScope quiet;
        Pa_Terminate();
        up = false;
    }
    // Starts it; with the lock held.
    PaError Start() {
        if (up) return paNoError;
        QuietAudioScope quiet;
        const PaError e = Pa_Initialize();
        up = e == paNoError;
        return e;
    }
};

// Never destroyed: the preparation's thread may still be using it as the program ends.
PortAudioSession& Session() {
    static auto* s = new PortAudioSession;
    return *s;
}

// Stops PortAudio as the program ends, unless another thread is still starting it.
struct StopPortAudioAtExit {
    ~StopPortAudioAtExit() {
        PortAudioSession& session = Session();
        std::unique_lock lock(session.mutex, std::try_to_lock);
        if (lock) session.DropIdle();
    }
} stopPortAudioAtExit;

// The sound cards' own PCM devices, opened directly: no ALSA configuration is read, so no
// plugin and no configuration hook asks a sound server. Named as PortAudio names them.
std::optional<DeviceCaps> ProbeCardDevice(int card, int device, Direction d) {
    snd_pcm_t* pcm = nullptr;
    const std::string name = "hw:" + std::to_string(card) + "," + std::to_string(device);
    if (snd_pcm_hw_open(&pcm, name.c_str(), card, device, -1,
                        d == Direction::Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK,
                        0, 0) < 0)
        return std::nullopt; // busy (the sound server holds it) or gone
    DeviceCaps caps;
    snd_pcm_hw_params_t* params = nullptr;
    unsigned int most = 0;
    if (snd_pcm_hw_params_malloc(&params) == 0) {
        if (snd_pcm_hw_params_any(pcm, params) >= 0 && snd_pcm_hw_params_get_channels_max(params, &most) >= 0) {
            caps.channels = static_cast<std::uint16_t>(std::min(most, 0xFFFFu));
            for (const auto& f : kProbedFormats)
                if (static_cast<unsigned int>(f.channels) <= most &&
                    snd_pcm_hw_params_test_rate(pcm, params, static_cast<unsigned int>(f.rate), 0) == 0)
                    caps.formats |= f.bit;
        }
        snd_pcm_hw_params_free(params);
    }
    snd_pcm_close(pcm);
    return caps;
}

DeviceList CardDevices() {
    DeviceList list;
    QuietAudioScope quiet;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_hw_open(&ctl, nullptr, card, 0) < 0) continue;
        std::string cardName = "card " + std::to_string(card);
        snd_ctl_card_info_t* cardInfo = nullptr;
        if (snd_ctl_card_info_malloc(&cardInfo) == 0) {
            if (snd_ctl_card_info(ctl, cardInfo) >= 0) cardName = snd_ctl_card_info_get_name(cardInfo);
            snd_ctl_card_info_free(cardInfo);
        }
        snd_pcm_info_t* info = nullptr;
        if (snd_pcm_info_malloc(&info) != 0) {
            snd_ctl_close(ctl);
            break;
        }
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            for (Direction d : {Direction::Output, Direction::Input}) {
                auto& devices = d == Direction::Output ? list.outputs : list.inputs;
                snd_pcm_info_set_device(info, static_cast<unsigned int>(device));
                snd_pcm_info_set_subdevice(info, 0);
                snd_pcm_info_set_stream(info, d == Direction::Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE);
                if (devices.size() >= kMaxDevicesPerKind || snd_ctl_pcm_info(ctl, info) < 0) continue;
                auto caps = ProbeCardDevice(card, device, d);
                if (!caps) continue;
                caps->name = cardName + ": " + snd_pcm_info_get_name(info) + " (hw:" + std::to_string(card) + "," +
                             std::to_string(device) + ")";
                devices.push_back(std::move(*caps));
            }
        }
        snd_pcm_info_free(info);
        snd_ctl_close(ctl);
    }
    list.defaultOutput = list.outputs.empty() ? -1 : 0;
    list.defaultInput = list.inputs.empty() ? -1 : 0;
    return list;
}

// The devices of PortAudio's default host API in the list's order, with PortAudio started:
// each with its index, its kind, and its place among the devices of its kind.
template <typename Visit>
void ForEachDevice(Visit visit) {
    const PaHostApiIndex api = Pa_GetDefaultHostApi();
    const PaHostApiInfo* apiInfo = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
    if (!apiInfo) return;
    std::size_t outputs = 0, inputs = 0;
    for (int j = 0; j < apiInfo->deviceCount; ++j) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(api, j);
        const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
        if (!info) continue;
        if (info->maxOutputChannels > 0 && outputs < kMaxDevicesPerKind)
            visit(*info, index, Direction::Output, outputs++, index == apiInfo->defaultOutputDevice);
        if (info->maxInputChannels > 0 && inputs < kMaxDevicesPerKind)
            visit(*info, index, Direction::Input, inputs++, index == apiInfo->defaultInputDevice);
    }
}

DeviceList ReadRealDevices() {
    server::Reading fromServer = server::ReadDevices();
    if (fromServer.status == server::Status::Answered) return std::move(fromServer.devices.list);
    if (fromServer.status == server::Status::NotAnswering) return CardDevices();
    DeviceList list;
    PortAudioSession& session = Session();
    std::unique_lock lock(session.mutex, kPortAudioWait);
    if (!lock) return CardDevices(); // still starting elsewhere: the server went quiet meanwhile
    QuietAudioScope quiet;
    session.DropIdle();
    if (Pa_Initialize() != paNoError) return list;
    ForEachDevice([&](const PaDeviceInfo& info, PaDeviceIndex index, Direction d, std::size_t place, bool isDefault) {
        auto& devices = d == Direction::Output ? list.outputs : list.inputs;
        if (isDefault) (d == Direction::Output ? list.defaultOutput : list.defaultInput) = static_cast<int>(place);
        devices.push_back(Probe(info, index, d));
    });
    Pa_Terminate();
    return list;
}

std::optional<DeviceList> ListFromEnvironment(State& s) {
    const char* value = std::getenv("BREVANT_FAKE_DEVICES");
    if (!value) return std::nullopt;
    std::string text = value;
    bool fromFile = false;
    std::error_code ec;
    if (!text.empty() && std::filesystem::is_regular_file(text, ec)) {
        std::ifstream in(text, std::ios::binary);
        std::string bytes(kMaxListFileBytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        text = std::move(bytes);
        fromFile = true;
    }
    std::vector<std::string> problems;
    DeviceList list = ParseDeviceList(text, &problems, !fromFile);
    if (!problems.empty() && !s.warnedAboutEnv) {
        s.warnedAboutEnv = true;
        for (const auto& p : problems)
            std::fprintf(stderr, "BREVANT_FAKE_DEVICES: %s\n", p.c_str());
    }
    return list;
}

DeviceList ReadDevices(State& s) {
    if (s.fake) return *s.fake;
    if (auto env = ListFromEnvironment(s)) return *env;
    return ReadRealDevices();
}

} // namespace

std::uint32_t Format16Bit(std::int32_t sampleRate, std::int32_t channels) {
    bool mono = channels == 1;
    switch (sampleRate) {
    case 11025: return mono ? WAVE_FORMAT_1M16 : WAVE_FORMAT_1S16;
    case 22050: return mono ? WAVE_FORMAT_2M16 : WAVE_FORMAT_2S16;
    case 44100: return mono ? WAVE_FORMAT_4M16 : WAVE_FORMAT_4S16;
    default: return 0;
    }
}

namespace {

// PortAudio started and taken for a stream; nullopt when another thread holds it starting
// longer than a caller waits.
std::optional<PaError> Acquire(bool fresh) {
    PortAudioSession& session = Session();
    const auto deadline = std::chrono::steady_clock::now() + kPortAudioWait;
    std::unique_lock lock(session.mutex, deadline);
    if (!lock || !session.closed.wait_until(lock, deadline, [&] { return session.closing == 0; })) return std::nullopt;
    if (fresh) session.DropIdle();
    if (const PaError e = session.Start(); e != paNoError) return e;
    ++session.streams;
    return paNoError;
}

} // namespace

void ReleasePortAudio() {
    PortAudioSession& session = Session();
    std::lock_guard lock(session.mutex);
    if (session.streams > 0) --session.streams;
}

void CloseInBackground(std::function<void()> close) {
    PortAudioSession& session = Session();
    {
        std::lock_guard lock(session.mutex);
        ++session.closing;
    }
    auto run = [close = std::move(close)] {
        {
            StreamDiagnosticsFilter quiet;
            close();
        }
        PortAudioSession& done = Session();
        std::lock_guard lock(done.mutex);
        --done.closing;
        done.closed.notify_all();
    };
    try {
        std::thread(run).detach();
    } catch (...) {
        run(); // no thread to spare: close it here, however long that takes
    }
}

std::string ServerAlsaDevice(std::string_view serverName) {
    std::string quoted = "pulse:DEVICE=\"";
    for (const char c : serverName) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20 || u == 0x7F) {
            const char octal[] = {'\\', static_cast<char>('0' + (u >> 6)), static_cast<char>('0' + ((u >> 3) & 7)),
                                  static_cast<char>('0' + (u & 7))};
            quoted.append(octal, sizeof octal);
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

TargetSearch AcquireStreamTarget(Direction d, int index, bool fresh) {
    TargetSearch found;
    auto acquire = [&] {
        const auto e = Acquire(fresh);
        if (!e) found.serverSilent = true; // another thread is stuck starting PortAudio on it
        else found.portAudioError = *e;
        return e && *e == paNoError;
    };
    auto fromPortAudio = [&](PaDeviceIndex at) -> std::optional<StreamTarget> {
        const PaDeviceInfo* info = at >= 0 ? Pa_GetDeviceInfo(at) : nullptr;
        if (!info) return std::nullopt;
        StreamTarget t;
        t.portAudioIndex = at;
        t.name = info->name ? info->name : "";
        return t;
    };
    auto systemDefault = [&] {
        return fromPortAudio(d == Direction::Output ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice());
    };
    {
        State& s = S();
        std::unique_lock lock(s.mutex);
        if (s.fake || std::getenv("BREVANT_FAKE_DEVICES")) {
            std::optional<DeviceList> list = s.fake;
            if (!list) list = ListFromEnvironment(s);
            lock.unlock();
            if (!acquire()) return found;
            if (index == -1) {
                found.target = systemDefault();
                return found;
            }
            const auto& devices = list->Of(d);
            if (index >= 0 && static_cast<std::size_t>(index) < devices.size())
                found.target = fromPortAudio(devices[static_cast<std::size_t>(index)].hostIndex);
            return found;
        }
    }
    server::Reading fromServer = server::ReadDevices();
    if (fromServer.status == server::Status::NotAnswering) {
        found.serverSilent = true;
        return found;
    }
    if (!acquire()) return found;
    if (fromServer.status == server::Status::Answered) {
        const DeviceList& list = fromServer.devices.list;
        const auto& devices = list.Of(d);
        const int place = index == -1 ? (d == Direction::Output ? list.defaultOutput : list.defaultInput) : index;
        if (devices.empty() || place < -1 || place >= static_cast<int>(devices.size())) return found;
        StreamTarget t;
        if (place >= 0) t.name = devices[static_cast<std::size_t>(place)].name;
        // The default device is the server's default itself, so the stream follows it when it
        // changes; a chosen one is named.
        if (index == -1) {
            t.alsaDevice = "pulse";
            if (t.name.empty()) t.name = "the sound server's default device";
        } else {
            t.serverName = fromServer.devices.NamesOf(d)[static_cast<std::size_t>(place)];
            t.alsaDevice = ServerAlsaDevice(t.serverName);
        }
        found.target = std::move(t);
        return found;
    }
    if (index == -1) {
        found.target = systemDefault();
        return found;
    }
    PaDeviceIndex at = paNoDevice;
    ForEachDevice([&](const PaDeviceInfo&, PaDeviceIndex i, Direction kind, std::size_t place, bool) {
        if (kind == d && index >= 0 && place == static_cast<std::size_t>(index)) at = i;
    });
    found.target = fromPortAudio(at);
    return found;
}

ServerAnswer AskSoundServer() {
    switch (server::ReadDevices().status) {
    case server::Status::Answered: return ServerAnswer::Answers;
    case server::Status::NotAnswering: return ServerAnswer::Silent;
    case server::Status::NoServer: break;
    }
    return ServerAnswer::Gone;
}

void PrepareInBackground() {
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        if (s.fake || std::getenv("BREVANT_FAKE_DEVICES")) return;
    }
    try {
        std::thread([] {
            const server::Reading fromServer = server::ReadDevices();
            if (fromServer.status == server::Status::NotAnswering) return;
            if (Acquire(false).value_or(paTimedOut) == paNoError) ReleasePortAudio();
            if (fromServer.status == server::Status::Answered) server::PrepareWatch();
        }).detach();
    } catch (...) {
        // No thread to spare: the first stream starts it all instead.
    }
}

DeviceList Devices() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (s.snapshotDepth > 0 && s.snapshot) return *s.snapshot;
    DeviceList list = ReadDevices(s);
    if (s.snapshotDepth > 0) s.snapshot = list;
    return list;
}

int DeviceCount(Direction d) { return static_cast<int>(Devices().Of(d).size()); }

std::optional<DeviceCaps> GetDeviceCaps(Direction d, int index) {
    DeviceList list = Devices();
    const auto& devices = list.Of(d);
    if (index == -1) index = d == Direction::Output ? list.defaultOutput : list.defaultInput;
    if (index < 0 || static_cast<std::size_t>(index) >= devices.size()) return std::nullopt;
    return devices[static_cast<std::size_t>(index)];
}

ScopedSnapshot::ScopedSnapshot() {
    std::lock_guard lock(S().mutex);
    ++S().snapshotDepth;
}

ScopedSnapshot::~ScopedSnapshot() {
    std::lock_guard lock(S().mutex);
    if (--S().snapshotDepth == 0) S().snapshot.reset();
}

void SetFakeDevices(std::optional<DeviceList> list) {
    std::lock_guard lock(S().mutex);
    S().fake = std::move(list);
    S().snapshot.reset();
}

ScopedFakeDevices::ScopedFakeDevices(DeviceList list) {
    {
        std::lock_guard lock(S().mutex);
        previous_ = S().fake;
    }
    SetFakeDevices(std::move(list));
}

ScopedFakeDevices::~ScopedFakeDevices() { SetFakeDevices(std::move(previous_)); }

DeviceList ParseDeviceList(std::string_view text, std::vector<std::string>* problems,
                           bool semicolonSeparates) {
    DeviceList list;
    int lineNumber = 0;
    auto complain = [&](const std::string& what) {
        if (problems) problems->push_back("line " + std::to_string(lineNumber) + ": " + what);
    };
    while (!text.empty()) {
        std::size_t end = text.find_first_of(semicolonSeparates ? "\n;" : "\n");
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;

        std::string_view rest = line;
        std::string_view kind = NextWord(rest);
        std::vector<DeviceCaps>* target = nullptr;
        if (EqualsNoCase(kind, "out")) target = &list.outputs;
        else if (EqualsNoCase(kind, "in")) target = &list.inputs;
        if (!target) {
            complain("the kind must be \"out\" or \"in\"");
            continue;
        }
        auto formats = ReadNumber(NextWord(rest), 0xFFFFFFFFu);
        if (!formats) {
            complain("the format bits must be a number (decimal, or hexadecimal after 0x)");
            continue;
        }
        DeviceCaps caps;
        caps.formats = static_cast<std::uint32_t>(*formats);
        caps.channels = ChannelsOf(caps.formats);
        std::string_view peek = rest;
        std::string_view word = NextWord(peek);
        if (word.size() > 4 && EqualsNoCase(word.substr(0, 4), "mid=")) {
            auto mid = ReadNumber(word.substr(4), 0xFFFF);
            if (!mid) {
                complain("mid= must be a number from 0 to 65535");
                continue;
            }
            caps.manufacturerId = static_cast<std::uint16_t>(*mid);
            rest = peek;
        }
        caps.name = std::string(Trim(rest));
        if (target->size() >= kMaxDevicesPerKind) {
            complain("too many devices");
            continue;
        }
        target->push_back(std::move(caps));
    }
    list.defaultOutput = list.outputs.empty() ? -1 : 0;
    list.defaultInput = list.inputs.empty() ? -1 : 0;
    return list;
}

QuietAudioScope::QuietAudioScope() {
    std::lock_guard lock(QuietMutex());
    if (quietDepth++ > 0) return;
    PointStderr();
    // Another part of the program may have installed its own handler: keep it for later.
    savedAlsaHandler = snd_lib_error;
    snd_lib_error_set_handler(&SilentAlsaHandler);
}

QuietAudioScope::~QuietAudioScope() {
    std::lock_guard lock(QuietMutex());
    if (--quietDepth > 0) return;
    snd_lib_error_set_handler(savedAlsaHandler);
    PointStderr();
}

StreamDiagnosticsFilter::StreamDiagnosticsFilter() {
    std::lock_guard lock(QuietMutex());
    if (filterDepth++ > 0) return;
    StartFilter();
    PointStderr();
}

StreamDiagnosticsFilter::~StreamDiagnosticsFilter() {
    std::lock_guard lock(QuietMutex());
    if (--filterDepth > 0) return;
    PointStderr();
}

} // namespace platform::devices
