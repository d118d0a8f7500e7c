// Streams on the wave devices of the list (not installed): a sound server's sink or source
// through its own client library, or, where no server runs, a sound card through ALSA. The
// audio component's device sits on top; this side knows the sound system and its limits.
#pragma once

#include "platform/devices/Devices.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::devices {

// Device numbers travel as 16-bit values; a list longer than this is cut.
inline constexpr std::size_t kMaxDevicesPerKind = 1000;
// Every 16-bit format of the table: what a device that converts (the sound server, ALSA's plug
// in front of a device) takes.
inline constexpr std::uint32_t kEverySixteenBitFormat = WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 |
                                                        WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 |
                                                        WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;

class SoundStream {
public:
    // Closes the stream at once: nothing waits on a sound server that stopped answering.
    virtual ~SoundStream() = default;
    // Playback: the frames the listener has heard so far, from the sound system's own timing
    // (what it and the card still hold left out). Recording: the frames taken so far.
    virtual std::int64_t FramesHeard() const = 0;
    // nullopt while the stream runs; once it has failed, why, as part of a sentence (empty
    // when not known).
    virtual std::optional<std::string> Failure() const = 0;
};

struct StreamRequest {
    Direction direction = Direction::Output;
    int index = -1; // in the device list; -1: the default device
    int rate = 44100;
    int channels = 2;
    // Playback: fills `frames` interleaved float frames, on the stream's thread.
    std::function<void(float* interleaved, std::int64_t frames)> fill;
    // Recording: takes `frames` recorded interleaved float frames, on the stream's thread.
    std::function<void(const float* interleaved, std::int64_t frames)> take;
};

struct StreamOpening {
    enum class Problem {
        None,          // `stream` runs
        NoDevice,      // there is no such device
        ServerHasNone, // a sound server runs but has no device of this kind to give as default
        ServerSilent,  // a sound server is there but does not answer
        CannotOpen,    // the device refused the stream: `why`
        CannotStart,   // the stream opened but would not start: `why`
    };
    Problem problem = Problem::NoDevice;
    std::unique_ptr<SoundStream> stream;
    std::string deviceName; // the device's name in the list (empty: not known)
    std::string why;
};

// Opens and starts a stream on device `index` of the list. A fake list's default device is
// the system's own; its other devices are not there.
StreamOpening OpenStream(const StreamRequest& request);

namespace server {
// The stream on the sound server's sink or source; NoDevice also when no server runs.
StreamOpening OpenStream(const StreamRequest& request, bool& noServer);
} // namespace server

namespace cards {
// The sound cards' own devices (hw:C,D), read without ALSA's configuration, each with its card
// and device number in the list's order.
struct CardDevice {
    int card = 0, device = 0;
};
DeviceList Read(std::vector<CardDevice>* outputs = nullptr, std::vector<CardDevice>* inputs = nullptr);
StreamOpening OpenStream(const StreamRequest& request);
// Tests: one device more after the cards', for playback and recording, that is the PCM named
// "card" in `alsaConfiguration` (ALSA's null device, say); an empty name takes it away.
void SetExtraDevice(std::string name, std::string alsaConfiguration);
} // namespace cards

// ALSA's own switch for its messages: while one of these lives, ALSA prints nothing. Nests;
// the handler that was there before comes back with the last.
class AlsaQuiet {
public:
    AlsaQuiet();
    ~AlsaQuiet();
    AlsaQuiet(const AlsaQuiet&) = delete;
    AlsaQuiet& operator=(const AlsaQuiet&) = delete;
};

} // namespace platform::devices
