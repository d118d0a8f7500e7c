// Arbitrary bytes as a file inserted into a document of another rate and channel count: by
// Insert Another File, Mix Insert and a paste of a file put on the clipboard. The resampler
// and the channel conversion must give the audio or a clear error, never crash or run away.
#include "fuzz/FuzzScratch.h"
#include "platform/audio/AudioEditor.h"
#include "platform/base/Error.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {
const int kRates[] = {1, 3, 8000, 11025, 22050, 44100, 48000, 96000, 192000};
const int kChannels[] = {1, 2, 3, 6, 8, 32};
// What one input may make: the inserted audio at the document's rate, all channels.
constexpr std::int64_t kMaxSamples = 1'000'000;
} // namespace

// The first byte picks the document's rate, the second its channels and how the file goes in;
// the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string& dir = fuzzscratch::Folder();
    static const std::string path = fuzzscratch::File("insert.wav");
    fuzzscratch::Write(path, data + 2, size - 2);
    const int rate = kRates[data[0] % (sizeof kRates / sizeof *kRates)];
    const int channels = kChannels[data[1] % (sizeof kChannels / sizeof *kChannels)];
    const int how = (data[1] / 8) % 3;
    try {
        // The measuring open says how much audio the insert would make.
        platform::audio::AudioEditor probe;
        probe.SetTemporaryFolder(dir + "/tmp");
        probe.SetReadOnly(true);
        probe.OpenAudio(path, 0, 1);
        const std::int64_t made = probe.Length() * rate / std::max(probe.SampleRate(), 1) + 1;
        if (made * std::max(channels, probe.ChannelCount()) > kMaxSamples) return 0;

        platform::audio::AudioEditor ed;
        ed.SetTemporaryFolder(dir + "/tmp");
        ed.NewDocument(rate, channels);
        if (how == 0) {
            ed.InsertFile(path);
        } else if (how == 1) {
            ed.MixInsertFile(100, path, 50);
        } else {
            std::filesystem::copy_file(path, ed.ClipboardFileName(), std::filesystem::copy_options::overwrite_existing);
            ed.Paste();
        }
        if (ed.Length() > 0) {
            float sample = 0;
            ed.ReadSamples(channels - 1, ed.Length() - 1, 1, &sample);
            ed.Undo();
        }
    } catch (const platform::RuntimeError&) {
    }
    return 0;
}
