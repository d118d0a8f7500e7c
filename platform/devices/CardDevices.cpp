// Sound cards without a sound server: their own PCM devices through ALSA, opened by card and
// device number. No ALSA configuration file is read, so no plugin (the sound server's, JACK's,
// a rate converter's) and no configuration hook is ever loaded: the device is the card, with
// ALSA's own format and rate conversion in front of it.
#include "platform/devices/FrameRing.h"
#include "platform/devices/SoundStream.h"

#include <alsa/asoundlib.h>
extern "C" { // these two lack the guard the other ALSA headers have
#include <alsa/control_plugin.h>
#include <alsa/pcm_plugin.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform::devices {

namespace {

using Clock = std::chrono::steady_clock;

// What the card holds of a stream.
constexpr unsigned int kLatencyUs = 100'000;
// How long one wait for the card lasts, and after how long without progress the card counts
// as stuck.
constexpr int kWaitMs = 200;
constexpr auto kStuck = std::chrono::seconds(3);

// The formats a device is probed for.
constexpr struct {
    int rate;
    int channels;
    std::uint32_t bit;
} kProbedFormats[] = {
    {11025, 1, WAVE_FORMAT_1M16}, {11025, 2, WAVE_FORMAT_1S16}, {22050, 1, WAVE_FORMAT_2M16},
    {22050, 2, WAVE_FORMAT_2S16}, {44100, 1, WAVE_FORMAT_4M16}, {44100, 2, WAVE_FORMAT_4S16},
};

extern "C" void SilentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

std::mutex quietMutex;
int quietDepth = 0;
snd_lib_error_handler_t handlerBefore = nullptr;

struct Extra {
    std::mutex mutex;
    std::string name, configuration;
};
Extra& TheExtra() {
    static Extra e;
    return e;
}

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

snd_pcm_stream_t StreamOf(Direction d) {
    return d == Direction::Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
}

std::optional<DeviceCaps> ProbeCardDevice(int card, int device, Direction d) {
    snd_pcm_t* pcm = nullptr;
    const std::string name = "hw:" + std::to_string(card) + "," + std::to_string(device);
    if (snd_pcm_hw_open(&pcm, name.c_str(), card, device, -1, StreamOf(d), SND_PCM_NONBLOCK, 0, 0) < 0)
        return std::nullopt; // busy (a sound server holds it) or gone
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

// A stream on one card device: a thread of its own moves frames between the card and a ring,
// waiting on the card with a limit; the caller's fill or take runs on the stream's worker
// against that ring, so a fill that stalls never holds the card's thread.
class CardStream final : public SoundStream {
public:
    CardStream(const StreamRequest& r, snd_pcm_t* pcm, snd_config_t* config, snd_pcm_uframes_t period)
        : request_(r), pcm_(pcm), config_(config), period_(period),
          ring_(r.direction == Direction::Output ? static_cast<std::size_t>(period) * 8
                                                 : static_cast<std::size_t>(std::max(r.rate, 1)) * 2, // a take behind
                r.channels),
          worker_(request_, ring_, r.channels, static_cast<std::size_t>(period),
                  r.direction == Direction::Output ? static_cast<std::size_t>(period) * 4 : 0, [this] { Filled(); }),
          buffer_(static_cast<std::size_t>(period) * static_cast<std::size_t>(std::max(r.channels, 1))) {}
    ~CardStream() override {
        stop_ = true;
        Filled();
        if (thread_.joinable()) thread_.join();
        worker_.Stop();
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        snd_config_delete(config_);
    }
    CardStream(const CardStream&) = delete;
    CardStream& operator=(const CardStream&) = delete;

    bool Start(std::string& why) {
        if (request_.direction == Direction::Input) {
            if (const int e = snd_pcm_start(pcm_); e < 0) {
                why = snd_strerror(e);
                return false;
            }
        }
        if (!worker_.Start(why)) return false;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error& e) {
            why = e.what();
            return false;
        }
        return true;
    }

    std::int64_t FramesHeard() const override {
        if (request_.direction == Direction::Input) return worker_.Moved();
        std::int64_t frame = -1, at = 0;
        for (;;) {
            const std::uint64_t s1 = clockSeq_.load(std::memory_order_acquire);
            if (s1 & 1) continue;
            frame = clockFrame_.load(std::memory_order_relaxed);
            at = clockNs_.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (clockSeq_.load(std::memory_order_relaxed) == s1) break;
        }
        if (frame < 0) return 0;
        const auto since = static_cast<double>(SteadyNs() - at) / 1e9;
        const auto heard = frame + static_cast<std::int64_t>(std::floor(since * request_.rate));
        return std::clamp<std::int64_t>(heard, 0, moved_.load(std::memory_order_relaxed));
    }

    std::optional<std::string> Failure() const override {
        if (stuck_) return std::string("it stopped taking audio");
        if (failed_) return std::string();
        return std::nullopt;
    }

private:
    // On the worker: frames went into the ring (or the stream stops).
    void Filled() {
        filled_.fetch_add(1, std::memory_order_release);
        filled_.notify_one();
    }

    void Run() {
        const bool playback = request_.direction == Direction::Output;
        const auto channels = static_cast<std::size_t>(std::max(request_.channels, 1));
        std::size_t pending = 0; // frames of buffer_ the card has not taken yet
        auto progress = Clock::now();
        while (!stop_) {
            const int ready = snd_pcm_wait(pcm_, kWaitMs);
            if (ready == 0) {
                if (Clock::now() - progress > kStuck) {
                    stuck_ = true;
                    return;
                }
                continue;
            }
            if (ready < 0 && !Recover(ready)) return;
            while (!stop_) {
                const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
                if (avail < 0) {
                    if (!Recover(static_cast<int>(avail))) return;
                    break;
                }
                if (static_cast<snd_pcm_uframes_t>(avail) < period_) break;
                snd_pcm_sframes_t n;
                if (playback) {
                    const std::uint32_t seen = filled_.load(std::memory_order_acquire);
                    if (pending == 0) pending = ring_.Read(buffer_.data(), static_cast<std::size_t>(period_));
                    worker_.Wake();
                    if (pending == 0) {
                        // The fill is behind: the card waits for it, and it is not the card
                        // that is stuck.
                        progress = Clock::now();
                        if (stop_) break; // a stop told after `seen` was read would wake nothing
                        filled_.wait(seen, std::memory_order_acquire);
                        continue;
                    }
                    n = snd_pcm_writei(pcm_, buffer_.data(), pending);
                    if (n > 0) {
                        pending -= static_cast<std::size_t>(n);
                        std::memmove(buffer_.data(), buffer_.data() + static_cast<std::size_t>(n) * channels,
                                     pending * channels * sizeof(float));
                    }
                } else {
                    n = snd_pcm_readi(pcm_, buffer_.data(), period_);
                    if (n > 0) {
                        ring_.Write(buffer_.data(), std::min(static_cast<std::size_t>(n), ring_.Space()));
                        worker_.Wake();
                    }
                }
                if (n < 0) {
                    if (!Recover(static_cast<int>(n))) return;
                    break;
                }
                moved_.fetch_add(n, std::memory_order_relaxed);
                progress = Clock::now();
            }
            if (playback) NoteDelay();
        }
    }

    // An underrun or overrun is got over; anything else ends the stream.
    bool Recover(int error) {
        if (snd_pcm_recover(pcm_, error, 1) == 0) {
            if (request_.direction == Direction::Input) snd_pcm_start(pcm_);
            return true;
        }
        failed_ = true;
        return false;
    }

    // Which frame the listener hears now: all handed over less what the card still holds.
    void NoteDelay() {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) < 0) return;
        const std::int64_t frame = moved_.load(std::memory_order_relaxed) - std::max<snd_pcm_sframes_t>(delay, 0);
        clockSeq_.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        clockFrame_.store(std::max<std::int64_t>(frame, 0), std::memory_order_relaxed);
        clockNs_.store(SteadyNs(), std::memory_order_relaxed);
        clockSeq_.fetch_add(1, std::memory_order_release);
    }

    AlsaQuiet quiet_; // while the card plays: its complaints (an underrun, say) are not printed
    StreamRequest request_;
    snd_pcm_t* pcm_;
    snd_config_t* config_;
    snd_pcm_uframes_t period_;
    FrameRing ring_;
    StreamWorker worker_;
    std::vector<float> buffer_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, stuck_{false}, failed_{false};
    std::atomic<std::uint32_t> filled_{0};
    std::atomic<std::int64_t> moved_{0}; // frames handed to or taken from the card
    std::atomic<std::uint64_t> clockSeq_{0};
    std::atomic<std::int64_t> clockFrame_{-1}, clockNs_{0};
};

} // namespace

AlsaQuiet::AlsaQuiet() {
    std::lock_guard lock(quietMutex);
    if (quietDepth++ > 0) return;
    // Another part of the program may have installed its own handler: keep it for later.
    handlerBefore = snd_lib_error;
    snd_lib_error_set_handler(&SilentAlsaHandler);
}

AlsaQuiet::~AlsaQuiet() {
    std::lock_guard lock(quietMutex);
    if (--quietDepth > 0) return;
    snd_lib_error_set_handler(handlerBefore);
}

DeviceList cards::Read(std::vector<CardDevice>* outputs, std::vector<CardDevice>* inputs) {
    DeviceList list;
    AlsaQuiet quiet;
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
                snd_pcm_info_set_stream(info, StreamOf(d));
                if (devices.size() >= kMaxDevicesPerKind || snd_ctl_pcm_info(ctl, info) < 0) continue;
                auto caps = ProbeCardDevice(card, device, d);
                if (!caps) continue;
                caps->name = cardName + ": " + snd_pcm_info_get_name(info) + " (hw:" + std::to_string(card) + "," +
                             std::to_string(device) + ")";
                devices.push_back(std::move(*caps));
                if (auto* numbers = d == Direction::Output ? outputs : inputs) numbers->push_back({card, device});
            }
        }
        snd_pcm_info_free(info);
        snd_ctl_close(ctl);
    }
    {
        Extra& extra = TheExtra();
        std::lock_guard lock(extra.mutex);
        if (!extra.name.empty())
            for (Direction d : {Direction::Output, Direction::Input}) {
                auto& devices = d == Direction::Output ? list.outputs : list.inputs;
                devices.push_back({extra.name, kEverySixteenBitFormat, 2, 0});
                if (auto* numbers = d == Direction::Output ? outputs : inputs) numbers->push_back({-1, -1});
            }
    }
    list.defaultOutput = list.outputs.empty() ? -1 : 0;
    list.defaultInput = list.inputs.empty() ? -1 : 0;
    return list;
}

void cards::SetExtraDevice(std::string name, std::string alsaConfiguration) {
    Extra& extra = TheExtra();
    std::lock_guard lock(extra.mutex);
    extra.name = std::move(name);
    extra.configuration = std::move(alsaConfiguration);
}

StreamOpening cards::OpenStream(const StreamRequest& request) {
    using Problem = StreamOpening::Problem;
    StreamOpening opening;
    std::vector<CardDevice> outputs, inputs;
    const DeviceList list = Read(&outputs, &inputs);
    const Direction d = request.direction;
    const auto& numbers = d == Direction::Output ? outputs : inputs;
    const int place = request.index == -1 ? (d == Direction::Output ? list.defaultOutput : list.defaultInput)
                                          : request.index;
    if (place < 0 || place >= static_cast<int>(numbers.size())) return opening;
    opening.deviceName = list.Of(d)[static_cast<std::size_t>(place)].name;
    const CardDevice at = numbers[static_cast<std::size_t>(place)];

    // The card's device with ALSA's conversion in front, from a configuration of our own.
    // ALSA's own linear converter, built in: naming none would load a rate plugin.
    std::string text = "pcm.card { type plug rate_converter \"linear\" slave.pcm { type hw card " +
                       std::to_string(at.card) + " device " + std::to_string(at.device) + " } }";
    if (at.card < 0) {
        Extra& extra = TheExtra();
        std::lock_guard lock(extra.mutex);
        text = extra.configuration;
    }
    AlsaQuiet quiet;
    snd_config_t* config = nullptr;
    snd_input_t* in = nullptr;
    int e = snd_config_top(&config);
    if (e >= 0) {
        e = snd_input_buffer_open(&in, text.data(), static_cast<ssize_t>(text.size()));
        if (e >= 0) {
            e = snd_config_load(config, in);
            snd_input_close(in);
        }
    }
    snd_pcm_t* pcm = nullptr;
    if (e >= 0) e = snd_pcm_open_lconf(&pcm, "card", StreamOf(d), SND_PCM_NONBLOCK, config);
    if (e >= 0) {
        e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned int>(request.channels), static_cast<unsigned int>(request.rate), 1,
                               kLatencyUs);
    }
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (e >= 0) e = snd_pcm_get_params(pcm, &buffer, &period);
    if (e < 0 || period == 0) {
        opening.problem = Problem::CannotOpen;
        opening.why = snd_strerror(e < 0 ? e : -EINVAL);
        if (pcm) snd_pcm_close(pcm);
        if (config) snd_config_delete(config);
        return opening;
    }
    auto stream = std::make_unique<CardStream>(request, pcm, config, period);
    if (!stream->Start(opening.why)) {
        opening.problem = Problem::CannotStart;
        return opening;
    }
    opening.problem = Problem::None;
    opening.stream = std::move(stream);
    return opening;
}

} // namespace platform::devices
