// Playback or recording on a wave device given by number (0: the system's default device; n:
// device n - 1 of the device list): a sound server's sink or source through the server's own
// client library, or, where no server runs, a sound card through ALSA. A sound server that
// does not answer fails the open within its limit; a stream whose server stops answering,
// goes away or loses its device counts as failed within the same limit, and closing it never
// waits on the server. Failures raise errors that say what went wrong.
//
// Playback that runs out goes on, silent, until the listener has heard its last frame: only
// then does the device stop running, so nothing the card and the sound server still hold is
// cut off. Which frame is being heard comes from the sound system's own timing of the stream,
// so it includes the sound server's own buffering.
#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Transport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform::devices {
class SoundStream;
}

namespace platform::audio {

class SoundDevice final : public AudioDevice, public ListenerClock {
public:
    SoundDevice(DeviceDirection direction, int soundCard);
    ~SoundDevice() override;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Raises platform::RuntimeError (DeviceIO) when the stream cannot be opened or started.
    bool Start(int sampleRate, int channels,
               std::function<std::int64_t(float* interleaved, std::int64_t frames)> pull,
               std::function<void(const float* interleaved, std::int64_t frames)> push) override;
    void Stop() override;
    // False once the stream has failed, or playback has run out and its last frame was heard.
    bool Running() const override;
    std::int64_t FramesHeard() const override;
    // Why the stream stopped: the server gone or silent, its device gone, the card stuck.
    std::string Failure() const override;
    // Frames handed to the stream so far, silence after the end included.
    std::int64_t FramesHandedOver() const { return handed_.load(std::memory_order_relaxed); }

private:
    void Fill(float* out, std::int64_t frames);
    DeviceDirection direction_;
    int soundCard_;
    int channels_ = 0;
    int rate_ = 0;
    std::function<std::int64_t(float*, std::int64_t)> pull_;
    std::unique_ptr<devices::SoundStream> stream_;
    std::atomic<std::int64_t> handed_{0}; // frames handed over, silence included
    std::atomic<std::int64_t> end_{-1};   // the first frame past the audio, once it ran out
    mutable std::atomic<std::int64_t> heard_{0}; // the furthest frame reported heard
};

} // namespace platform::audio
