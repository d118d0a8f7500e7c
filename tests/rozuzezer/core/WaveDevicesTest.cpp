/*
 * Checks how the wave-device helpers pick output and input devices by sample rate and channel
 * count, run against fake device lists installed by ScopedFakeDevices. The last test instead asks
 * the real sound system and checks that its answers agree with one another. It also checks that
 * the helpers print nothing to stderr.
 */
#include "rozuzezer/core/WaveDevices.h"

#include "platform/devices/Devices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using namespace rozuzezer::MultimediaAPI;
using platform::devices::DeviceList;
using platform::devices::ScopedFakeDevices;

namespace {

// Builds a fake list with one output named "out" per entry of `formats` and one input named "in"
// per entry of `inputs`. The first device of each kind is the default, or -1 when there is none of
// that kind.
DeviceList Outputs(std::initializer_list<std::uint32_t> formats,
                   std::initializer_list<std::uint32_t> inputs = {}) {
    DeviceList list;
    for (auto f : formats) list.outputs.push_back({"out", f, 2, 0});
    for (auto f : inputs) list.inputs.push_back({"in", f, 2, 0});
    list.defaultOutput = list.outputs.empty() ? -1 : 0;
    list.defaultInput = list.inputs.empty() ? -1 : 0;
    return list;
}

} // namespace

TEST(WaveDevices, OnlyTheSecondOfTwoPlays44kMono) {
    ScopedFakeDevices devices(Outputs({0x800, 0x400}));
    // The search begins at the given index. Device 1 is found from start 0 and from start 1, but a
    // start of 2 lies past the end and gives -1. A negative start such as -3 behaves like a search
    // from the beginning.
    EXPECT_EQ(FindSuitableWaveOutDevice(0, 44100, 1), 1);
    EXPECT_EQ(FindSuitableWaveOutDevice(1, 44100, 1), 1);
    EXPECT_EQ(FindSuitableWaveOutDevice(2, 44100, 1), -1);
    EXPECT_EQ(FindSuitableWaveOutDevice(-3, 44100, 1), 1);
    EXPECT_EQ(CountSuitableWaveOutDevices(44100, 1), 1);
    EXPECT_EQ(LastSuitableWaveOutDevice(44100, 1), 1);
    // Device 0 is stereo only: suitable for two channels, and for "any other" count.
    EXPECT_EQ(FindSuitableWaveOutDevice(0, 44100, 2), 0);
    // Six channels match the same device as two channels do.
    EXPECT_EQ(FindSuitableWaveOutDevice(0, 44100, 6), 0);
    EXPECT_EQ(CountSuitableWaveOutDevices(44100, 2), 1);
    EXPECT_EQ(LastSuitableWaveOutDevice(44100, 2), 0);
}

TEST(WaveDevices, RatesWithoutA16BitBitFindNothing) {
    // Outputs and inputs with every low bit set still match none of these rates.
    ScopedFakeDevices devices(Outputs({0xFFF, 0xFFF}, {0xFFF}));
    for (int rate : {48000, 8000, 0}) {
        EXPECT_EQ(FindSuitableWaveOutDevice(0, rate, 1), -1);
        EXPECT_EQ(CountSuitableWaveOutDevices(rate, 1), 0);
        // With no match, the Last helpers give 0 while Find gives -1.
        EXPECT_EQ(LastSuitableWaveOutDevice(rate, 1), 0);
        EXPECT_EQ(LastSuitableWaveInDevice(rate, 1), 0);
    }
    // 8-bit bits alone do not make a device suitable.
    ScopedFakeDevices eightBit(Outputs({0x100 | 0x200}, {0x111}));
    EXPECT_EQ(CountSuitableWaveOutDevices(44100, 1), 0);
    EXPECT_EQ(FindSuitableWaveOutDevice(0, 11025, 1), -1);
}

TEST(WaveDevices, EachRateAndChannelCountHasItsBit) {
    ScopedFakeDevices devices(Outputs({0x4, 0x8, 0x40, 0x80, 0x400, 0x800},
                                      {0x800, 0x400, 0x400, 0x4}));
    // Each case pairs a rate and channel count with the one output whose single bit it should
    // match, so each count must be exactly 1.
    const std::tuple<int, int, int> cases[] = {
        {11025, 1, 0}, {11025, 2, 1}, {22050, 1, 2}, {22050, 2, 3}, {44100, 1, 4}, {44100, 2, 5},
    };
    for (auto [rate, channels, device] : cases) {
        EXPECT_EQ(FindSuitableWaveOutDevice(0, rate, static_cast<std::int16_t>(channels)), device);
        EXPECT_EQ(CountSuitableWaveOutDevices(rate, static_cast<std::int16_t>(channels)), 1);
    }
    // Inputs 1 and 2 both match 44100 mono, and the higher index, 2, wins.
    EXPECT_EQ(LastSuitableWaveInDevice(44100, 1), 2);
    EXPECT_EQ(LastSuitableWaveInDevice(44100, 2), 0);
    EXPECT_EQ(LastSuitableWaveInDevice(11025, 1), 3);
}

TEST(WaveDevices, NoDevicesAtAll) {
    ScopedFakeDevices devices(Outputs({}));
    EXPECT_EQ(FindSuitableWaveOutDevice(0, 44100, 1), -1);
    EXPECT_EQ(CountSuitableWaveOutDevices(44100, 1), 0);
    EXPECT_EQ(LastSuitableWaveOutDevice(44100, 1), 0);
    EXPECT_EQ(LastSuitableWaveInDevice(44100, 1), 0);
}

TEST(WaveDevices, ThisMachineAnswersQuietly) {
    // No fake list and no variable: the real sound system is asked.
    platform::devices::SetFakeDevices(std::nullopt);
    testsupport::ScopedEnv noVariable("BREVANT_FAKE_DEVICES", std::nullopt);
    testsupport::TempDir dir("stderr");
    std::string path = dir / "stderr.txt";
    std::fflush(stderr);
    // Stderr is flushed and fd 2 is pointed at a file around the four calls, so anything they
    // print can be read back. It is flushed again before fd 2 is restored, so buffered output
    // still lands in the file.
    int saved = ::dup(2);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    std::int16_t find = FindSuitableWaveOutDevice(0, 44100, 1);
    std::int16_t count = CountSuitableWaveOutDevices(44100, 1);
    std::int16_t lastOut = LastSuitableWaveOutDevice(44100, 1);
    std::int16_t lastIn = LastSuitableWaveInDevice(44100, 1);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(testsupport::ReadFile(path), "");
    // Real hardware is unknown, so the test only checks that the results are consistent: no match
    // means -1 and 0, and any match must lie at or before the last match.
    if (count == 0) {
        EXPECT_EQ(find, -1);
        EXPECT_EQ(lastOut, 0);
    } else {
        EXPECT_GE(find, 0);
        EXPECT_GE(lastOut, find);
    }
    EXPECT_GE(lastIn, 0);
}
