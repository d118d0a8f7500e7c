// A new process that plays a second of a tone on the default device, as LumoEdit does when
// started: prints "played", or the message it was refused with.
#include "AudioFixtures.h"

#include "platform/audio/AudioEditor.h"
#include "platform/base/Error.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("sound-fresh-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int status = 0;
    try {
        platform::audio::AudioEditor e;
        e.SetTemporaryFolder(folder.string());
        const std::string path = (folder / "tone.wav").string();
        audiotest::WriteToneWav(path, 2, 44100, 44100);
        e.OpenAudio(path);
        e.Play(1);
        e.Stop();
        std::printf("played\n");
    } catch (const platform::RuntimeError& err) {
        std::printf("%s\n", err.Description().c_str());
    } catch (const std::exception& x) {
        std::printf("%s\n", x.what());
        status = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
