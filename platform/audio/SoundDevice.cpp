/*
 * Plays or records through a devices::SoundStream and keeps the frame counts that tell when
 * playback has really finished. Start opens the stream: for playback the stream calls Fill, which
 * pulls audio from the caller and pads it with silence, while recorded frames go straight to the
 * push callback. Three atomics are shared by the stream's callback and the caller's thread.
 * handed_ counts the frames given out, end_ marks where the audio ran out, and heard_ holds the
 * furthest frame reported heard. After the end, Running stays true until that frame plus a margin
 * is heard, or until too much silence has been handed over.
 */
#include "platform/audio/SoundDevice.h"

#include "platform/base/Error.h"
#include "platform/devices/SoundStream.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// Playback that ran out stops this long after its last frame was heard, for a reckoning a
// little early.
constexpr double kPlayOutMarginSeconds = 0.010;
// Should the reckoning never get there, the silent play-out ends after this much.
constexpr double kPlayOutLimitSeconds = 5.0;

const char* What(DeviceDirection d) { return d == DeviceDirection::Playback ? "playback" : "recording"; }

} // namespace

SoundDevice::SoundDevice(DeviceDirection direction, int soundCard) : direction_(direction), soundCard_(soundCard) {}

SoundDevice::~SoundDevice() { Stop(); }

void SoundDevice::Fill(float* out, std::int64_t frames) {
    const std::int64_t first = handed_.load(std::memory_order_relaxed);
    std::int64_t got = 0;
    if (end_.load(std::memory_order_relaxed) < 0) {
        // A negative return counts as zero frames and an oversized one as the full request. Once
        // end_ is set, pull_ is never called again and every later buffer is silence.
        got = std::clamp<std::int64_t>(pull_(out, frames), 0, frames);
        // A short pull marks the end. For example, first=1000, frames=256 and got=100 give
        // end_=1100. The release store pairs with the acquire load in Running.
        if (got < frames) end_.store(first + got, std::memory_order_release);
    }
    // Offsets are in samples, so frame counts are scaled by channels_ to cover every interleaved
    // channel.
    std::fill(out + got * channels_, out + frames * channels_, 0.0f);
    handed_.store(first + frames, std::memory_order_relaxed);
}

bool SoundDevice::Start(int sampleRate, int channels, std::function<std::int64_t(float*, std::int64_t)> pull,
                        std::function<void(const float*, std::int64_t)> push) {
    // The old stream, whose fill callback captures this, must be gone before the counters and
    // pull_ are reset under it.
    Stop();
    const std::string what = What(direction_);
    const bool playback = direction_ == DeviceDirection::Playback;
    if (soundCard_ < 0)
        Raise(err::DeviceIO, "Sound card " + std::to_string(soundCard_) + " is not a valid " + what + " device number");
    channels_ = channels;
    rate_ = sampleRate;
    handed_ = 0;
    end_ = -1;
    heard_ = 0;
    pull_ = std::move(pull);
    devices::StreamRequest request;
    request.direction = playback ? devices::Direction::Output : devices::Direction::Input;
    // Card numbers count from 1, so card n opens device n-1 and card 0 passes -1, the default
    // device.
    request.index = soundCard_ - 1;
    request.rate = sampleRate;
    request.channels = channels;
    if (playback) request.fill = [this](float* out, std::int64_t frames) { Fill(out, frames); };
    else request.take = std::move(push);
    devices::StreamOpening opening = devices::OpenStream(request);
    auto cannotOpen = [&](const std::string& name, const std::string& why) {
        return "The sound card " + name + " could not be opened for " + what + " at " + std::to_string(sampleRate) +
               " Hz with " + std::to_string(channels) + " channels: " + why;
    };
    const std::string name = opening.deviceName.empty() ? "the default device" : opening.deviceName;
    using Problem = devices::StreamOpening::Problem;
    switch (opening.problem) {
    case Problem::None: stream_ = std::move(opening.stream); return true;
    case Problem::NoDevice:
        Raise(err::DeviceIO, soundCard_ == 0 ? "There is no sound card for " + what + " on this computer"
                                             : "Sound card " + std::to_string(soundCard_) + " is not available for " +
                                                   what);
    case Problem::ServerHasNone:
        Raise(err::DeviceIO, std::string("The sound server has no ") + (playback ? "output" : "input") + " for " + what);
    case Problem::ServerSilent:
        Raise(err::DeviceIO, cannotOpen(soundCard_ == 0 ? "\"the default device\"" : std::to_string(soundCard_),
                                        "the sound server does not answer"));
    case Problem::CannotOpen: Raise(err::DeviceIO, cannotOpen("\"" + name + "\"", opening.why));
    case Problem::CannotStart:
        Raise(err::DeviceIO, "The sound card \"" + name + "\" could not start " + what + ": " + opening.why);
    }
    return false;
}

void SoundDevice::Stop() {
    // Keeps the last position heard, so FramesHeard still answers once the stream is gone.
    if (stream_ && direction_ == DeviceDirection::Playback) heard_ = std::max(heard_.load(), stream_->FramesHeard());
    stream_.reset();
}

std::int64_t SoundDevice::FramesHeard() const {
    if (!stream_ || direction_ != DeviceDirection::Playback) return heard_.load(std::memory_order_relaxed);
    // Never back, and never past what was handed over.
    const std::int64_t now = std::min(stream_->FramesHeard(), handed_.load(std::memory_order_relaxed));
    std::int64_t before = heard_.load(std::memory_order_relaxed);
    // Raises heard_ only upward. A failed exchange reloads before, and the loop ends once another
    // thread has stored a value at least as large.
    while (now > before && !heard_.compare_exchange_weak(before, now, std::memory_order_relaxed)) {
    }
    return std::max(now, before);
}

std::string SoundDevice::Failure() const {
    if (!stream_) return {};
    return stream_->Failure().value_or(std::string());
}

bool SoundDevice::Running() const {
    if (!stream_ || stream_->Failure()) return false;
    const std::int64_t end = end_.load(std::memory_order_acquire);
    if (end < 0) return true;
    // Silence until the last frame is heard, within a limit.
    if (handed_.load(std::memory_order_relaxed) - end > std::llround(kPlayOutLimitSeconds * rate_)) return false;
    return FramesHeard() < end + std::llround(kPlayOutMarginSeconds * rate_);
}

} // namespace platform::audio
