/*
 * Exercises device enumeration: text parsing of device lists, a fake list set in code or read from
 * BREVANT_FAKE_DEVICES (inline ";"-separated text or a file path), snapshots that freeze one
 * reading, real ALSA probing that must stay silent on standard error, and AlsaQuiet handing back
 * an earlier ALSA error handler. The fixture clears the fake list before and after each test and
 * keeps the variable unset, so only what a test sets itself can answer.
 */
#include "platform/devices/Devices.h"
#include "platform/devices/SoundStream.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

using namespace platform::devices;
using testsupport::CaptureStderr;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// No cards file, a "no soundcards" notice, or no "[" from any card entry all count as no card.
bool MachineHasSoundCard() {
    std::error_code ec;
    std::string cards = std::filesystem::exists("/proc/asound/cards", ec)
                            ? testsupport::ReadFile("/proc/asound/cards")
                            : std::string();
    return cards.find("no soundcards") == std::string::npos && cards.find('[') != std::string::npos;
}

// Every test starts from "no fake list, no variable".
class Devices_ : public ::testing::Test {
protected:
    void SetUp() override { SetFakeDevices(std::nullopt); }
    void TearDown() override { SetFakeDevices(std::nullopt); }
    // Keeps the variable unset for the fixture's life, so a value from the shell cannot feed the
    // tests.
    ScopedEnv noVariable_{"BREVANT_FAKE_DEVICES", std::nullopt};
};

} // namespace

TEST(DeviceFormats, SixteenBitBitsByRateAndChannels) {
    const std::tuple<int, int, std::uint32_t> cases[] = {
        {11025, 1, 0x4},   {11025, 2, 0x8},   {22050, 1, 0x40}, {22050, 2, 0x80},
        {44100, 1, 0x400}, {44100, 2, 0x800}, {44100, 6, 0x800}, {44100, 0, 0x800},
        {48000, 1, 0},     {8000, 2, 0},      {0, 1, 0},
    };
    // Each rate gets two bits, shifted by 4 per step: 11025 gives 0x4 mono and 0x8 stereo, 22050
    // gives 0x40 and 0x80, 44100 gives 0x400 and 0x800. Six or zero channels count as stereo; any
    // other rate gives 0.
    for (auto [rate, channels, bit] : cases)
        EXPECT_EQ(Format16Bit(rate, channels), bit) << rate << " Hz, " << channels << " ch";
}

TEST(DeviceListText, ReadsDevicesAndSkipsWhatItCannotRead) {
    std::vector<std::string> problems;
    DeviceList list = ParseDeviceList("# two players and a recorder\n"
                                      "out 0x0FFF Desk speakers\r\n"
                                      "  OUT 3072 mid=2  Studio card 2  \n"
                                      "in 0x400 Line in; out 0x4 Mono; side 0x4 Nope\n"
                                      "out 0xZZ Bad bits\n"
                                      "out 0x1FFFFFFFF Too big\n"
                                      "in 0x4 mid=70000 Bad id\n"
                                      "\n",
                                      &problems);
    ASSERT_EQ(list.outputs.size(), 3u);
    EXPECT_EQ(list.outputs[0], (DeviceCaps{"Desk speakers", 0xFFF, 2, 0}));
    // 3072 is 0xC00, the two 44100 bits. The trimmed name follows "mid=2", which becomes the last
    // field.
    EXPECT_EQ(list.outputs[1], (DeviceCaps{"Studio card 2", 0xC00, 2, 2}));
    // Only the mono bit 0x4 is set, so the expected count is 1, whereas 0xFFF and 0xC00 expect 2.
    EXPECT_EQ(list.outputs[2], (DeviceCaps{"Mono", 0x4, 1, 0}));
    ASSERT_EQ(list.inputs.size(), 1u);
    EXPECT_EQ(list.inputs[0].name, "Line in");
    // A non-empty list defaults to its first entry; the empty list below gives -1.
    EXPECT_EQ(list.defaultOutput, 0);
    EXPECT_EQ(list.defaultInput, 0);
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].rfind("line 6:", 0), 0u) << problems[0];
    EXPECT_EQ(problems[3].rfind("line 9:", 0), 0u) << problems[3];

    // In a file only line breaks separate, so a name may hold ";".
    list = ParseDeviceList("out 4 A; B\n", nullptr, false);
    ASSERT_EQ(list.outputs.size(), 1u);
    EXPECT_EQ(list.outputs[0].name, "A; B");

    list = ParseDeviceList("");
    EXPECT_TRUE(list.outputs.empty());
    EXPECT_EQ(list.defaultOutput, -1);
}

TEST_F(Devices_, FakeListAnswersEveryQuery) {
    DeviceList fake;
    fake.outputs = {{"One", 0x8, 2, 0}, {"Two", 0x400, 1, 0}};
    fake.inputs = {{"Mic", 0x4, 1, 7}};
    fake.defaultOutput = 1;
    fake.defaultInput = 0;
    ScopedFakeDevices devices(fake);
    EXPECT_EQ(DeviceCount(Direction::Output), 2);
    EXPECT_EQ(DeviceCount(Direction::Input), 1);
    // Index -1 asks for the default, here output 1, "Two"; -2 and indexes past the end give an
    // empty optional.
    EXPECT_EQ(GetDeviceCaps(Direction::Output, -1)->name, "Two");
    EXPECT_EQ(GetDeviceCaps(Direction::Output, 0)->name, "One");
    EXPECT_EQ(GetDeviceCaps(Direction::Input, 0)->manufacturerId, 7);
    EXPECT_FALSE(GetDeviceCaps(Direction::Output, 2));
    EXPECT_FALSE(GetDeviceCaps(Direction::Output, -2));
    EXPECT_FALSE(GetDeviceCaps(Direction::Input, 1));
}

TEST_F(Devices_, EnvironmentVariableInlineOrFile) {
    {
        ScopedEnv env("BREVANT_FAKE_DEVICES", "out 0x400 A;out 0x800 B;in 0x4 C");
        EXPECT_EQ(DeviceCount(Direction::Output), 2);
        EXPECT_EQ(GetDeviceCaps(Direction::Output, 1)->name, "B");
        EXPECT_EQ(GetDeviceCaps(Direction::Input, -1)->name, "C");
    }
    {
        TempDir dir("devices");
        testsupport::WriteFile(dir / "devices.txt", "out 0x400 Card; with semicolon\n");
        // A path value is read as a file, so the ";" in the name survives.
        ScopedEnv env("BREVANT_FAKE_DEVICES", dir / "devices.txt");
        ASSERT_EQ(DeviceCount(Direction::Output), 1);
        EXPECT_EQ(GetDeviceCaps(Direction::Output, 0)->name, "Card; with semicolon");
        // A list set in code wins over the variable.
        DeviceList none;
        ScopedFakeDevices devices(none);
        EXPECT_EQ(DeviceCount(Direction::Output), 0);
    }
    {
        // An empty value means an empty list, not the real devices.
        ScopedEnv env("BREVANT_FAKE_DEVICES", "");
        EXPECT_EQ(DeviceCount(Direction::Output), 0);
        EXPECT_EQ(DeviceCount(Direction::Input), 0);
    }
}

TEST_F(Devices_, SnapshotReadsTheListOnce) {
    TempDir dir("devices");
    std::string file = dir / "devices.txt";
    testsupport::WriteFile(file, "out 4 A\n");
    ScopedEnv env("BREVANT_FAKE_DEVICES", file);
    {
        // The outer snapshot keeps its first reading, and the inner one answers with it too,
        // although the file has since gained B.
        ScopedSnapshot outer;
        EXPECT_EQ(DeviceCount(Direction::Output), 1);
        testsupport::WriteFile(file, "out 4 A\nout 4 B\n");
        {
            ScopedSnapshot inner;
            EXPECT_EQ(DeviceCount(Direction::Output), 1);
        }
        EXPECT_EQ(DeviceCount(Direction::Output), 1);
    }
    // Without a snapshot every call reads afresh.
    EXPECT_EQ(DeviceCount(Direction::Output), 2);
    testsupport::WriteFile(file, "");
    EXPECT_EQ(DeviceCount(Direction::Output), 0);
}

TEST_F(Devices_, RealDevicesProbeWithoutNoise) {
    DeviceList list;
    // Anything written to standard error during both probes is captured and must be empty.
    std::string noise = CaptureStderr([&] {
        list = Devices();
        // Twice: every reading asks the sound system afresh.
        list = Devices();
    });
    EXPECT_EQ(noise, "");
    if (!MachineHasSoundCard()) {
        EXPECT_TRUE(list.outputs.empty());
        EXPECT_TRUE(list.inputs.empty());
        EXPECT_EQ(GetDeviceCaps(Direction::Output, -1), std::nullopt);
    }
    for (const auto& caps : list.outputs) {
        // Expected names carry an ALSA hardware id such as "(hw:".
        EXPECT_NE(caps.name.find("(hw:"), std::string::npos) << caps.name << ": without a sound server, the cards";
        // 0xCCC is exactly the six bits Format16Bit can set.
        EXPECT_EQ(caps.formats & ~0xCCCu, 0u) << "only the 16-bit bits are probed";
    }
}

TEST_F(Devices_, BadVariableWarnsOnceAndKeepsTheGoodLines) {
    ScopedEnv env("BREVANT_FAKE_DEVICES", "out 0x400 Good;bogus line");
    int count = 0;
    std::string first = CaptureStderr([&] { count = DeviceCount(Direction::Output); });
    EXPECT_EQ(count, 1);
    EXPECT_NE(first.find("BREVANT_FAKE_DEVICES: line 2"), std::string::npos) << first;
    std::string second = CaptureStderr([&] { count = DeviceCount(Direction::Output); });
    // The warning appears only once; the second read stays silent.
    EXPECT_EQ(second, "");
}

namespace {
int alsaMessages = 0;
// C linkage and the variadic signature match ALSA's error-handler type.
extern "C" void CountingAlsaHandler(const char*, int, const char*, int, const char*, ...) { ++alsaMessages; }
} // namespace

TEST(AlsaQuiet, KeepsAnAlsaHandlerInstalledBeforeIt) {
    snd_lib_error_set_handler(&CountingAlsaHandler);
    {
        // While alive, AlsaQuiet installs its own handler, so "hidden" never reaches the counter.
        // Its end reinstates the counting handler, making the total 1.
        AlsaQuiet quiet;
        EXPECT_NE(snd_lib_error, &CountingAlsaHandler);
        snd_lib_error("x.c", 1, "f", 0, "hidden");
    }
    EXPECT_EQ(snd_lib_error, &CountingAlsaHandler);
    snd_lib_error("x.c", 1, "f", 0, "counted");
    EXPECT_EQ(alsaMessages, 1);
    // Null sets ALSA back to its default handler for later tests.
    snd_lib_error_set_handler(nullptr);
}
