/*
 * Tests cAudioSettings against the machine hive and device list that the SettingsEnv fixture
 * supplies. Each test either stores raw values under profile keys and then constructs or loads an
 * object, or saves an object and reads back what landed in the store. Construction reads the
 * ".default" profile, while LoadProfile and SaveProfile take a profile name. With automatic
 * assignment, player cards come from the suitable devices; a stored 255, or 99 on read, stands for
 * the last player. The last tests cover the dialog factory hook, the published component interface
 * with its earlier versions, and where the device list comes from.
 */
#include "rozuzezer/core/cAudioSettings.h"

#include "RozuzezerSettingsEnv.h"
#include "platform/base/Error.h"
#include "platform/component/Dispatch.h"
#include "rozuzezer/capi/bvrozuzezer2.h"
#include "rozuzezer/core/Library.h"
#include "rozuzezer/core/SettingsDialogs.h"
#include "shared/helpers/Utility.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using namespace rozuzezer;
using platform::component::MakeRef;
using settings_test::MonoOutputs;

namespace {

// Fixture helper that names the Players key of a profile. The default "P" is the profile most
// tests load and save.
class AudioSettings : public settings_test::SettingsEnv {
protected:
    std::string Players(const std::string& profile = "P") { return ProfileKey(profile, "Players"); }
};

// Restores the process-wide switches a test changes.
struct ProcessSwitches {
    // Both values are captured when the object is built, so it must be declared before a test
    // changes them. Its destructor writes them back even when an ASSERT leaves the test early.
    std::int32_t debug = helpers::Utility().DebugLevel();
    std::int32_t maker = helpers::MultimediaHelper().ManufacturerID();
    ~ProcessSwitches() {
        helpers::Utility().SetDebugLevel(debug);
        helpers::MultimediaHelper().SetManufacturerID(maker);
    }
};

// Reads the card of each player from 1 to MAXPLAYERS, so the vector's length follows
// SetMAXPLAYERS. Unused players show as 0 in the expectations below.
std::vector<int> Cards(const cAudioSettings& s) {
    std::vector<int> v;
    for (int i = 1; i <= s.MAXPLAYERS(); ++i)
        v.push_back(s.PlayerSoundCardNumber(static_cast<std::int16_t>(i)));
    return v;
}

} // namespace

TEST_F(AudioSettings, NewObjectCarriesTheDefaultProfileButNoName) {
    // Without any stored profile: the defaults.
    {
        auto s = MakeRef<cAudioSettings>();
        EXPECT_EQ(s->MAXPLAYERS(), 12);
        EXPECT_EQ(s->ProfileName, "");
        EXPECT_EQ(s->NumberPlayers, 0) << "no suitable device on this fake machine";
        EXPECT_EQ(s->FadeDuration, 2.0f);
        EXPECT_EQ(s->FadeFirePercent, 65);
        EXPECT_EQ(s->GeneralVolume, 100);
        EXPECT_EQ(s->DuckAudioVolume, 90);
        EXPECT_EQ(s->LastPlayer, 255);
        EXPECT_EQ(s->AudioEditorPriority, 10);
        EXPECT_EQ(s->AutomaticPlayerAssignment, vbTrue);
        EXPECT_EQ(s->EditorTemporaryDirectory, Path("tmp") + "/");
        EXPECT_EQ(s->AudioEditor, "");
        // An empty ProfileName makes SaveProfile refuse, which is why the hive is still empty
        // after this block.
        EXPECT_FALSE(s->SaveProfile(s->ProfileName));
    }
    EXPECT_EQ(MachineHive(), "") << "nothing is stored by construction";

    // These values sit under the ".default" profile, which the constructor reads even though it
    // leaves ProfileName empty.
    StoreNumber(ProfileKey(".default", "Players"), "GeneralVolume", 80);
    StoreText(ProfileKey(".default", "Players"), "FadeDuration", "1.5");
    StoreNumber(ProfileKey(".default", "Verudivur"), "HighlightPlayedCartsDuration", 30);
    StoreText(ProfileKey(".default", "AudioEditor"), "TemporaryDirectory", "/srv/edit");
    auto s = MakeRef<cAudioSettings>();
    EXPECT_EQ(s->ProfileName, "");
    EXPECT_EQ(s->GeneralVolume, 80);
    // Both cases in this test fit GeneralVolume minus 10: the default 100 gives 90, and 80 gives
    // 70.
    EXPECT_EQ(s->DuckAudioVolume, 70) << "the duck level follows the general volume";
    EXPECT_EQ(s->SweptAudioVolume, 80) << "ducking is on by default";
    EXPECT_EQ(s->FadeDuration, 1.5f);
    EXPECT_EQ(s->HighlightPlayedCartsDuration, 30);
    EXPECT_EQ(s->EditorTemporaryDirectory, "/srv/edit/");
}

TEST_F(AudioSettings, EmptyProfileNamesTouchNothing) {
    auto s = MakeRef<cAudioSettings>();
    s->GeneralVolume = 42;
    s->ProfileName = "Mine";
    // An empty profile name still yields a key; a value stored there shows that LoadProfile("")
    // does not read it.
    StoreNumber(Players(""), "GeneralVolume", 7);
    // Snapshot of the whole hive, so the refused save can be shown to change nothing at all.
    const std::string before = MachineHive();
    EXPECT_FALSE(s->LoadProfile(""));
    EXPECT_EQ(s->GeneralVolume, 42);
    EXPECT_EQ(s->ProfileName, "Mine");
    EXPECT_FALSE(s->SaveProfile(""));
    EXPECT_EQ(MachineHive(), before);
}

TEST_F(AudioSettings, SaveAndLoadKeepEveryField) {
    // Three suitable outputs and two suitable inputs, so the recording card 2 set below is the
    // last suitable input and is not lowered on load.
    SetDevices(MonoOutputs({true, true, true}, {true, true}));
    auto a = MakeRef<cAudioSettings>();
    // Manual assignment, so the cards set below are saved and read back instead of being derived
    // from the devices.
    a->AutomaticPlayerAssignment = vbFalse;
    a->NumberPlayers = 3;
    a->SetPlayerSoundCardNumber(1, 3);
    a->SetPlayerSoundCardNumber(2, 1);
    a->SetPlayerSoundCardNumber(3, 3);
    a->RecordingSoundCardNumber = 2;
    a->EditSoundCardNumber = 1;
    a->InstantPlayerNumber = 2;
    a->EditPlayerNumber = 1;
    a->HookPlayer = 1;
    a->PreviewPlayer = 2;
    a->FirstPlayer = 2;
    a->LastPlayer = 3;
    a->FadeDuration = 0.75f;
    a->FadeFirePercent = 40;
    a->AudioEditor = "/opt/editor/bin/edit";
    a->EditorTemporaryDirectory = "/var/tmp/edit/";
    a->LockPlayerWhenRecording = 1;
    a->LumoStreamUseLargeBuffers = 1;
    a->LumoStreamDebugMode = 2;
    a->AudioEditorPriority = 3;
    a->AudioEditorRunAtIdleSpeed = 1;
    a->UseLegacyFileCopyMode = 1;
    a->HighlightPlayedCarts = 1;
    a->HighlightPlayedCartsDuration = 3600;
    a->UsePlayerDucking = 0;
    a->GeneralVolume = 90;
    a->SweptAudioVolume = 55;
    a->DuckAudioVolume = 33;
    a->CartGroupVolume = 80;
    a->AdvertVolume = 70;
    a->OnlyAllowEjectStoppedCarts = sopFollowPreference;
    a->AudioAllowOtherFormat = 1;
    a->AudioRecordLocal = 1;
    a->PlayerDisplayAlignment = pdaTop;
    a->AudioFormat()->SetPCM(22050, 1, 16);
    ASSERT_TRUE(a->SaveProfile("P"));
    EXPECT_EQ(a->ProfileName, "") << "saving does not name the object";

    auto b = MakeRef<cAudioSettings>();
    ASSERT_TRUE(b->LoadProfile("P"));
    EXPECT_EQ(b->ProfileName, "P");
    EXPECT_EQ(b->AutomaticPlayerAssignment, vbFalse);
    EXPECT_EQ(b->NumberPlayers, 3);
    // Only the first NumberPlayers cards are read back; players 4 to 12 stay 0.
    EXPECT_EQ(Cards(*b), (std::vector<int>{3, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b->RecordingSoundCardNumber, 2);
    EXPECT_EQ(b->EditSoundCardNumber, 1);
    EXPECT_EQ(b->InstantPlayerNumber, 2);
    EXPECT_EQ(b->EditPlayerNumber, 1);
    EXPECT_EQ(b->HookPlayer, 1);
    EXPECT_EQ(b->PreviewPlayer, 2);
    EXPECT_EQ(b->FirstPlayer, 2);
    EXPECT_EQ(b->LastPlayer, 3);
    EXPECT_EQ(b->FadeDuration, 0.75f);
    EXPECT_EQ(b->FadeFirePercent, 40);
    EXPECT_EQ(b->AudioEditor, "/opt/editor/bin/edit");
    EXPECT_EQ(b->EditorTemporaryDirectory, "/var/tmp/edit/");
    EXPECT_EQ(b->LockPlayerWhenRecording, 1);
    EXPECT_EQ(b->LumoStreamUseLargeBuffers, 1);
    EXPECT_EQ(b->LumoStreamDebugMode, 2);
    EXPECT_EQ(b->AudioEditorPriority, 3);
    EXPECT_EQ(b->AudioEditorRunAtIdleSpeed, 1);
    EXPECT_EQ(b->UseLegacyFileCopyMode, 1);
    EXPECT_EQ(b->HighlightPlayedCarts, 1);
    EXPECT_EQ(b->HighlightPlayedCartsDuration, 3600);
    EXPECT_EQ(b->UsePlayerDucking, 0);
    EXPECT_EQ(b->GeneralVolume, 90);
    EXPECT_EQ(b->SweptAudioVolume, 55);
    EXPECT_EQ(b->DuckAudioVolume, 33);
    EXPECT_EQ(b->CartGroupVolume, 80);
    EXPECT_EQ(b->AdvertVolume, 70);
    EXPECT_EQ(b->OnlyAllowEjectStoppedCarts, sopFollowPreference);
    EXPECT_EQ(b->AudioAllowOtherFormat, 1);
    EXPECT_EQ(b->AudioRecordLocal, 1);
    EXPECT_EQ(b->PlayerDisplayAlignment, pdaTop);
    EXPECT_TRUE(b->AudioFormat()->SameFormat(*a->AudioFormat()));

    // Where the values live.
    EXPECT_EQ(StoredNumber(Players(), "AutomaticPlayerAssignment"), 0);
    EXPECT_EQ(StoredNumber(Players(), "PlayerSoundCardNumber1"), 3);
    EXPECT_EQ(StoredNumber(Players(), "PlayerSoundCardNumber2"), 1);
    EXPECT_EQ(StoredNumber(Players(), "PlayerSoundCardNumber3"), kMissing) << "equal to its default";
    // Several fields are stored under names of their own: LSDebugMode, SweptVolume, and
    // DisplayAlignment, where pdaTop is written as 1. HighlightPlayedCarts lives under the
    // Verudivur key and the editor path under the AudioEditor key.
    EXPECT_EQ(StoredNumber(Players(), "LSDebugMode"), 2);
    EXPECT_EQ(StoredNumber(Players(), "SweptVolume"), 55);
    EXPECT_EQ(StoredNumber(Players(), "DisplayAlignment"), 1);
    EXPECT_EQ(StoredNumber(ProfileKey("P", "Verudivur"), "HighlightPlayedCarts"), 1);
    EXPECT_EQ(StoredText(ProfileKey("P", "AudioEditor"), "ExternalFilename"), "/opt/editor/bin/edit");
    // The format is kept as its FormatText, which LoadProfile parses back into the one format
    // object.
    EXPECT_EQ(StoredText(Players(), "AudioFormat"), a->AudioFormat()->FormatText());
}

TEST_F(AudioSettings, AllSuitableDevicesBecomePlayersInDeviceOrder) {
    // Devices 1, 2 and 4 play 44.1 kHz mono; 0 and 3 do not.
    SetDevices(MonoOutputs({false, true, true, false, true}));
    auto s = MakeRef<cAudioSettings>();
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->NumberPlayers, 3);
    // Device indexes start at 0 and card numbers at 1, so suitable devices 1, 2 and 4 become cards
    // 2, 3 and 5.
    EXPECT_EQ(Cards(*s), (std::vector<int>{2, 3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s->EditPlayerNumber, 3) << "255 means the last player";
    EXPECT_EQ(s->EditSoundCardNumber, 5) << "the last player's card";

    // More suitable devices than MAXPLAYERS: only MAXPLAYERS players.
    SetDevices(MonoOutputs({true, true, true, true, true}));
    // Lowering MAXPLAYERS caps the count even with five suitable devices, and Cards then returns
    // only three entries.
    s->SetMAXPLAYERS(3);
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->NumberPlayers, 3);
    EXPECT_EQ(Cards(*s), (std::vector<int>{1, 2, 3}));
}

TEST_F(AudioSettings, AutomaticAssignmentWithFewerDevicesThanPlayers) {
    SetDevices(MonoOutputs({false, true, false, true}));
    StoreNumber(Players(), "NumberPlayers", 5);
    auto s = MakeRef<cAudioSettings>();
    ASSERT_TRUE(s->LoadProfile("P"));
    // The stored count of 5 is kept even though only two devices are suitable.
    EXPECT_EQ(s->NumberPlayers, 5);
    // Two suitable devices (1 and 3); players 3 to 5 share the highest one.
    EXPECT_EQ(Cards(*s), (std::vector<int>{2, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0}));

    // Saving with automatic assignment stores no player cards.
    StoreNumber(Players(), "PlayerSoundCardNumber2", 9);
    ASSERT_TRUE(s->SaveProfile("P"));
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(StoredNumber(Players(), "PlayerSoundCardNumber" + std::to_string(i)), kMissing);
}

TEST_F(AudioSettings, ManualAssignmentReadsEachPlayersCard) {
    SetDevices(MonoOutputs({true, true}));
    StoreNumber(Players(), "AutomaticPlayerAssignment", 0);
    StoreNumber(Players(), "NumberPlayers", 4);
    StoreNumber(Players(), "PlayerSoundCardNumber2", 7);
    StoreNumber(Players(), "PlayerSoundCardNumber6", 1); // beyond the players: ignored
    auto s = MakeRef<cAudioSettings>();
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->AutomaticPlayerAssignment, vbFalse);
    // Players without a stored card get their own number (1, 3, 4). Player 2 keeps 7 although only
    // two devices exist. The stored card for player 6 is not read, because only the first
    // NumberPlayers cards are.
    EXPECT_EQ(Cards(*s), (std::vector<int>{1, 7, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Any non-zero number switches automatic assignment on.
    StoreNumber(Players(), "AutomaticPlayerAssignment", 5);
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->AutomaticPlayerAssignment, vbTrue);
}

TEST_F(AudioSettings, ForcedAndClampedNumberOfPlayers) {
    SetDevices(MonoOutputs({true, true, true}));
    struct Case {
        std::int32_t stored, force;
        std::int16_t maxPlayers;
        std::int32_t expected;
    };
    // Each case traced: {8,4} gives the forced 4; {20,0} is clamped to the maximum 12; {8,30}
    // shows the forced count is clamped too; {-1,5} shows a force overrides -1; {2,0} keeps 2;
    // {8,0,6} is clamped by a maximum of 6.
    const Case cases[] = {
        {8, 4, 12, 4}, {20, 0, 12, 12}, {8, 30, 12, 12}, {-1, 5, 12, 5}, {2, 0, 12, 2}, {8, 0, 6, 6},
    };
    for (const auto& c : cases) {
        StoreNumber(Players(), "NumberPlayers", c.stored);
        // A fresh object for each case, so the maximum and forced count of one case do not carry
        // into the next.
        auto s = MakeRef<cAudioSettings>();
        s->SetMAXPLAYERS(c.maxPlayers);
        s->ForceNumberCartPlayers = c.force;
        ASSERT_TRUE(s->LoadProfile("P"));
        EXPECT_EQ(s->NumberPlayers, c.expected)
            << "stored " << c.stored << ", forced " << c.force << ", max " << c.maxPlayers;
    }
    // A forced count over an "all suitable devices" profile: players beyond the devices
    // get no card.
    StoreNumber(Players(), "NumberPlayers", -1);
    auto s = MakeRef<cAudioSettings>();
    s->ForceNumberCartPlayers = 5;
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(Cards(*s), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AudioSettings, LastPlayerIsStoredAs255AndReadFrom255Or99) {
    SetDevices(MonoOutputs({true, true, true, true}));
    StoreNumber(Players(), "NumberPlayers", 4);
    StoreNumber(Players(), "EditPlayerNumber", 99);
    StoreNumber(Players(), "InstantPlayerNumber", 255);
    StoreNumber(Players(), "HookPlayerNumber", 99);
    StoreNumber(Players(), "PreviewPlayerNumber", 2);
    auto s = MakeRef<cAudioSettings>();
    ASSERT_TRUE(s->LoadProfile("P"));
    // A stored 99 and a stored 255 both resolve to the current last player, here 4 of 4.
    EXPECT_EQ(s->EditPlayerNumber, 4);
    EXPECT_EQ(s->InstantPlayerNumber, 4);
    EXPECT_EQ(s->HookPlayer, 4);
    EXPECT_EQ(s->PreviewPlayer, 2);
    // The edit card is the card of the resolved edit player, 4.
    EXPECT_EQ(s->EditSoundCardNumber, 4);

    s->PreviewPlayer = 4;
    s->HookPlayer = 3;
    ASSERT_TRUE(s->SaveProfile("P"));
    // On save, any player equal to NumberPlayers is written as 255, whatever value it was read
    // from. HookPlayer 3 is not the last, so it is stored as 3.
    EXPECT_EQ(StoredNumber(Players(), "EditPlayerNumber"), 255);
    EXPECT_EQ(StoredNumber(Players(), "InstantPlayerNumber"), 255);
    EXPECT_EQ(StoredNumber(Players(), "PreviewPlayerNumber"), 255);
    EXPECT_EQ(StoredNumber(Players(), "HookPlayerNumber"), 3);

    // With fewer players the stored 255 follows.
    StoreNumber(Players(), "NumberPlayers", 2);
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->EditPlayerNumber, 2);
    EXPECT_EQ(s->PreviewPlayer, 2);

    // An edit player of 0 takes the last suitable device for editing.
    StoreNumber(Players(), "EditPlayerNumber", 0);
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->EditSoundCardNumber, 4);
}

TEST_F(AudioSettings, MaxPlayersIsClampedAndClearsTheCards) {
    SetDevices(MonoOutputs({true, true}));
    auto s = MakeRef<cAudioSettings>();
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->PlayerSoundCardNumber(1), 1);
    // The limits are 1 and 99: 150 gives 99, while 0 and -5 give 1. Each call also leaves every
    // card at 0, including card 1 that was loaded above.
    const std::pair<std::int16_t, std::int16_t> cases[] = {{150, 99}, {0, 1}, {-5, 1}, {99, 99}, {12, 12}};
    for (auto [set, expected] : cases) {
        s->SetMAXPLAYERS(set);
        EXPECT_EQ(s->MAXPLAYERS(), expected);
        EXPECT_EQ(Cards(*s), std::vector<int>(static_cast<std::size_t>(expected), 0));
    }
    s->NumberPlayers = 10;
    s->SetMAXPLAYERS(4);
    // Lowering the maximum pulls NumberPlayers down with it, from 10 to 4.
    EXPECT_EQ(s->NumberPlayers, 4);

    // Indexes outside 1..MAXPLAYERS are ignored on set and read as 0 on get, and the valid cards
    // are left untouched.
    for (std::int16_t outside : {std::int16_t{0}, std::int16_t{5}, std::int16_t{-1}}) {
        s->SetPlayerSoundCardNumber(outside, 3);
        EXPECT_EQ(s->PlayerSoundCardNumber(outside), 0);
    }
    EXPECT_EQ(Cards(*s), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(AudioSettings, FadeDurationIsStoredToThreeDecimals) {
    // The value is rounded to three decimals with trailing zeros dropped: 1.23456 gives "1.235"
    // and 10.0004 gives "10". 2.0 equals the default, so nothing is written and StoredText reports
    // "<missing>".
    const std::pair<float, const char*> cases[] = {
        {1.23456f, "1.235"}, {0.1f, "0.1"}, {-1.5f, "-1.5"}, {10.0004f, "10"}, {2.0f, "<missing>"}};
    auto s = MakeRef<cAudioSettings>();
    for (auto [value, text] : cases) {
        s->FadeDuration = value;
        ASSERT_TRUE(s->SaveProfile("P"));
        EXPECT_EQ(StoredText(Players(), "FadeDuration"), text) << value;
    }
    s->FadeDuration = 1.23456f;
    ASSERT_TRUE(s->SaveProfile("P"));
    ASSERT_TRUE(s->LoadProfile("P"));
    // The value read back is the rounded 1.235, not the original float.
    EXPECT_EQ(s->FadeDuration, 1.235f);

    // Stored text is read up to the first character that is not part of the number.
    const std::pair<const char*, float> reads[] = {{"2.5 s", 2.5f}, {"abc", 0.0f}, {".5", 0.5f}};
    // Parsing stops at the first non-number character: "2.5 s" gives 2.5, "abc" gives 0 and ".5"
    // gives 0.5.
    for (auto [text, value] : reads) {
        StoreText(Players(), "FadeDuration", text);
        ASSERT_TRUE(s->LoadProfile("P"));
        EXPECT_EQ(s->FadeDuration, value) << text;
    }
}

TEST_F(AudioSettings, TemporaryFolderEndsInASeparator) {
    // A missing separator is added as "/", while a path already ending in a backslash is kept. An
    // empty value falls back to the fixture's tmp folder plus "/", the same as the constructor
    // default.
    const std::pair<const char*, std::string> cases[] = {
        {"/data/edit", "/data/edit/"},
        {"/data/edit/", "/data/edit/"},
        {"C:\\Temp\\", "C:\\Temp\\"},
        {"", Path("tmp") + "/"},
    };
    auto s = MakeRef<cAudioSettings>();
    for (const auto& [stored, loaded] : cases) {
        StoreText(ProfileKey("P", "AudioEditor"), "TemporaryDirectory", stored);
        ASSERT_TRUE(s->LoadProfile("P"));
        EXPECT_EQ(s->EditorTemporaryDirectory, loaded) << stored;
    }
}

TEST_F(AudioSettings, DuckingTiesTheSweptVolumeToTheGeneralVolume) {
    StoreNumber(Players(), "GeneralVolume", 80);
    StoreNumber(Players(), "SweptVolume", 50);
    auto s = MakeRef<cAudioSettings>();
    ASSERT_TRUE(s->LoadProfile("P"));
    // With ducking on (the default), the stored 50 is ignored and the swept volume equals the
    // general volume. The save then removes SweptVolume from the store.
    EXPECT_EQ(s->SweptAudioVolume, 80);
    ASSERT_TRUE(s->SaveProfile("P"));
    EXPECT_EQ(StoredNumber(Players(), "SweptVolume"), kMissing);

    // With ducking off, the stored swept volume is read as is.
    StoreNumber(Players(), "UsePlayerDucking", 0);
    StoreNumber(Players(), "SweptVolume", 50);
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->SweptAudioVolume, 50);
}

TEST_F(AudioSettings, RecordingCardDefaultsAndLimits) {
    ProcessSwitches restore;
    // Input 1 is unsuitable; the last suitable input is index 3, which is card 4.
    SetDevices(MonoOutputs({true, true, true}, {true, false, true, true}));
    auto s = MakeRef<cAudioSettings>();
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->RecordingSoundCardNumber, 0) << "the system's default input device";

    // A stored card beyond the inputs is lowered to the last suitable input rather than rejected.
    StoreNumber(Players(), "RecordingSoundCardNumber", 9);
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->RecordingSoundCardNumber, 4) << "limited to the last suitable input";

    // A card of our own make that plays and records is preferred for recording.
    auto devices = MonoOutputs({true, true, true}, {true, true, true, true});
    // Two inputs are marked with the same maker id that the process is set to below.
    devices.inputs[1].manufacturerId = 0x4242;
    devices.inputs[2].manufacturerId = 0x4242;
    SetDevices(devices);
    helpers::MultimediaHelper().SetManufacturerID(0x4242);
    // The stored card is removed so that LoadProfile makes its default choice again.
    helpers::RegistryHelper().DeleteValue(helpers::HKEY_LOCAL_MACHINE, Players(),
                                          "RecordingSoundCardNumber");
    ASSERT_TRUE(s->LoadProfile("P"));
    // The first of the two marked inputs, index 1, becomes card 2 instead of the default 0.
    EXPECT_EQ(s->RecordingSoundCardNumber, 2);
}

TEST_F(AudioSettings, FindAudioEditorLooksInProgramFilesThenTheRegistry) {
    auto s = MakeRef<cAudioSettings>();
    // Nothing is installed yet, so the search finds nothing.
    EXPECT_EQ(s->FindAudioEditor(), "");

    const std::string cool = Folder("cool");
    testsupport::WriteFile(cool + "/coolpro.exe", "MZ");
    // The spaces around the folder are part of the test: the result shows they are trimmed before
    // the program is looked for.
    StoreText("Software\\Syntrillium\\CEPro", "MAINDIR", " " + cool + " ");
    EXPECT_EQ(s->FindAudioEditor(), cool + "/coolpro.exe");

    // Cool Edit 96 keeps its folder in the unnamed value of a key of its own.
    StoreText("Software\\Syntrillium\\CEPro", "MAINDIR", Path("nowhere"));
    // MAINDIR now points at a folder without the program, so that candidate fails and the unnamed
    // value of the CE96 MAINDIR key is tried next.
    const std::string cool96 = Folder("cool96");
    testsupport::WriteFile(cool96 + "/COOL96.EXE", "MZ");
    StoreText("Software\\Syntrillium\\CE96\\MAINDIR", "", cool96);
    EXPECT_EQ(s->FindAudioEditor(), cool96 + "/COOL96.EXE");

    // Our own editor wins; an empty file is no program.
    const std::string ours = Folder("programs/Brevant/LumoEdit v1");
    testsupport::WriteFile(ours + "/LumoEdit.exe", "");
    // An empty file is skipped, so the CE96 editor is still returned.
    EXPECT_EQ(s->FindAudioEditor(), cool96 + "/COOL96.EXE");
    testsupport::WriteFile(ours + "/LumoEdit.exe", "MZ");
    EXPECT_EQ(s->FindAudioEditor(), ours + "/LumoEdit.exe");
    EXPECT_EQ(s->AudioEditor, "") << "finding does not change the setting";

    // A new object starts with what it finds (unless the profile names one).
    EXPECT_EQ(MakeRef<cAudioSettings>()->AudioEditor, ours + "/LumoEdit.exe");
    // A name stored in the .default profile takes precedence over what the search would find.
    StoreText(ProfileKey(".default", "AudioEditor"), "ExternalFilename", "/usr/bin/audacity");
    EXPECT_EQ(MakeRef<cAudioSettings>()->AudioEditor, "/usr/bin/audacity");
}

TEST_F(AudioSettings, AudioFormatIsOneObjectAndABadStoredFormatKeepsIt) {
    auto s = MakeRef<cAudioSettings>();
    helpers::cAudioFormat* format = s->AudioFormat().get();
    format->SetPCM(11025, 1, 16);
    // Text without items does not parse, so the format object keeps its 11025 Hz setting;
    // LoadProfile still returns true.
    StoreText(Players(), "AudioFormat", "garbage without items");
    ASSERT_TRUE(s->LoadProfile("P"));
    EXPECT_EQ(s->AudioFormat().get(), format);
    EXPECT_EQ(format->SamplesPerSec(), 11025u);
}

TEST_F(AudioSettings, DebugModeIsTheProcessWideLevel) {
    ProcessSwitches restore;
    auto a = MakeRef<cAudioSettings>();
    auto b = MakeRef<cAudioSettings>();
    // The level is process-wide: setting it through one object is seen through the other and
    // through Utility.
    a->SetDebugMode(-1);
    EXPECT_EQ(b->DebugMode(), -1);
    EXPECT_EQ(helpers::Utility().DebugLevel(), -1);
    b->SetDebugMode(0);
    EXPECT_EQ(a->DebugMode(), 0);
}

TEST_F(AudioSettings, SixteenBitValuesOutOfRangeRaiseOverflow) {
    // 70000 exceeds the int16 maximum of 32767, so reading GeneralVolume throws Overflow instead
    // of truncating.
    StoreNumber(Players(), "GeneralVolume", 70000);
    auto s = MakeRef<cAudioSettings>();
    try {
        s->LoadProfile("P");
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::Overflow);
    }
}

namespace {

// A dialog that answers as scripted and, on OK, saves the way the real one does.
struct ScriptedAudioSettingsDialog : IAudioSettingsDialog {
    // Records which object the dialog was given, how many times it was shown, and whether it was
    // destroyed. The test checks all three after DisplaySettings returns.
    struct Log {
        cAudioSettings* given = nullptr;
        int shown = 0;
        bool destroyed = false;
    };
    ScriptedAudioSettingsDialog(Log& log, bool cancel, std::int16_t volume)
        : log_(log), cancel_(cancel), volume_(volume) {}
    ~ScriptedAudioSettingsDialog() override { log_.destroyed = true; }
    void SetSettings(cAudioSettings& settings) override {
        log_.given = &settings;
        settings_ = &settings;
    }
    // On cancel it only sets the flag. On OK it changes GeneralVolume and saves under the object's
    // ProfileName, which stores nothing while that name is empty.
    void ShowModal() override {
        ++log_.shown;
        if (cancel_) {
            cancelled_ = true;
            return;
        }
        settings_->GeneralVolume = volume_;
        settings_->SaveProfile(settings_->ProfileName);
    }
    bool Cancelled() const override { return cancelled_; }

    // Held by reference, so the Log must outlive the dialog; each test block declares it before
    // the scope guard.
    Log& log_;
    bool cancel_;
    std::int16_t volume_;
    cAudioSettings* settings_ = nullptr;
    bool cancelled_ = false;
};

// Installs a factory that builds the scripted dialog and reinstalls the previous factory on
// destruction, so later tests see the original behaviour.
struct ScopedAudioSettingsDialog {
    ScopedAudioSettingsDialog(ScriptedAudioSettingsDialog::Log& log, bool cancel, std::int16_t volume)
        : previous(SetAudioSettingsDialog([&log, cancel, volume] {
              return std::make_unique<ScriptedAudioSettingsDialog>(log, cancel, volume);
          })) {}
    ~ScopedAudioSettingsDialog() { SetAudioSettingsDialog(previous); }
    AudioSettingsDialogFactory previous;
};

} // namespace

TEST_F(AudioSettings, DisplaySettingsShowsTheDialogOnThisObject) {
    auto s = MakeRef<cAudioSettings>();
    try {
        // No factory is installed here and no Qt application runs, so the call throws InvalidCall
        // with a "cannot be shown" description.
        s->DisplaySettings();
        ADD_FAILURE() << "shown without a Qt application";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::InvalidCall);
        EXPECT_NE(e.Description().find("cannot be shown"), std::string::npos) << e.Description();
    }

    {
        ScriptedAudioSettingsDialog::Log log;
        ScopedAudioSettingsDialog dialog(log, /*cancel=*/true, 50);
        // Cancel makes DisplaySettings return false, and the dialog is destroyed before the call
        // returns.
        EXPECT_FALSE(s->DisplaySettings());
        EXPECT_EQ(log.given, s.get());
        EXPECT_EQ(log.shown, 1);
        EXPECT_TRUE(log.destroyed);
    }
    {
        // OK on an object without a profile name stores nothing.
        ScriptedAudioSettingsDialog::Log log;
        ScopedAudioSettingsDialog dialog(log, false, 50);
        EXPECT_TRUE(s->DisplaySettings());
        EXPECT_EQ(s->GeneralVolume, 50);
        EXPECT_EQ(MachineHive(), "");
    }
    {
        ScriptedAudioSettingsDialog::Log log;
        ScopedAudioSettingsDialog dialog(log, false, 60);
        // Loading sets ProfileName to Profile1, so the OK path's save now writes 60 under that
        // profile.
        ASSERT_TRUE(s->LoadProfile("Profile1"));
        EXPECT_TRUE(s->DisplaySettings());
        EXPECT_TRUE(log.destroyed);
        EXPECT_EQ(StoredNumber(ProfileKey("Profile1", "Players"), "GeneralVolume"), 60);
    }
}

TEST_F(AudioSettings, PublishedUnderItsProgramIdWithThreeEarlierInterfaces) {
    using namespace platform::component;
    // Created by program id through the library, the result is a cAudioSettings that is then
    // driven only by member names.
    auto obj = rozuzezer::CreateObject("BVRozuzezer2.cAudioSettings");
    ASSERT_TRUE(obj);
    ASSERT_NE(dynamic_cast<cAudioSettings*>(obj.get()), nullptr);
    Put(*obj, "GeneralVolume", Variant(std::int16_t{77}));
    Variant index[] = {Variant(std::int16_t{2})};
    EXPECT_EQ(Get(*obj, "MAXPLAYERS").ToInt32(), 12);
    // For the indexed property the index comes first and the value last, so player 2's card
    // becomes 5.
    Put(*obj, "PlayerSoundCardNumber", Variant(std::int16_t{2}), Variant(std::int16_t{5}));
    EXPECT_EQ(Get(*obj, "PlayerSoundCardNumber", index).ToInt32(), 5);
    EXPECT_EQ(Get(*obj, "GeneralVolume").ToInt32(), 77);
    // AutomaticPlayerAssignment crosses the interface as a Boolean variant, not as a number.
    EXPECT_EQ(Get(*obj, "AutomaticPlayerAssignment").kind(), Variant::Kind::Boolean);

    const InterfaceInfo& itf = InterfaceOf(*obj);
    // Slots are numbered from 1: LoadProfile sits at 31 and DisplaySettings at the last slot, 42.
    ASSERT_EQ(itf.members.size(), 42u);
    EXPECT_EQ(itf.AtSlot(31)->name, "LoadProfile");
    EXPECT_EQ(itf.AtSlot(42)->name, "DisplaySettings");
    const std::pair<const char*, std::int32_t> earlier[] = {
        {BVR_IID__cAudioSettings_v1, 37}, {BVR_IID__cAudioSettings_v2, 39}, {BVR_IID__cAudioSettings_v3, 41}};
    for (auto [iid, slots] : earlier) {
        auto same = QueryInterface(*obj, *Guid::Parse(iid));
        EXPECT_EQ(same.get(), obj.get()) << iid;
        std::int32_t n = 0;
        EXPECT_TRUE(itf.Answers(*Guid::Parse(iid), &n));
        EXPECT_EQ(n, slots) << iid;
    }
    // A host of the first version reaches DebugMode through its last slot.
    EXPECT_EQ(itf.AtSlot(37)->name, "DebugMode");
    Variant profile[] = {Variant("P")};
    // Slot 32 follows LoadProfile; called with "P", it must write the GeneralVolume of 77 checked
    // below.
    EXPECT_TRUE(InvokeSlot(*obj, 32, CallKind::Method, profile).ToBool());
    EXPECT_EQ(StoredNumber(Players(), "GeneralVolume"), 77);
}

TEST_F(AudioSettings, DeviceListFromTheEnvironmentOrTheRealMachine) {
    // A whole program can be started against a list named in the environment.
    platform::devices::SetFakeDevices(std::nullopt);
    {
        testsupport::ScopedEnv list("BREVANT_FAKE_DEVICES", "out 0x400 A;out 0x800 B;out 0xC00 C;in 0x400 Mic");
        auto s = MakeRef<cAudioSettings>();
        // Only the first and third outputs become players, and with that single input the
        // recording card stays at 0.
        EXPECT_EQ(s->NumberPlayers, 2);
        EXPECT_EQ(Cards(*s), (std::vector<int>{1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(s->RecordingSoundCardNumber, 0);
    }
    // Without either, the sound system is asked, and says nothing on stderr.
    std::fflush(stderr);
    const std::string log = Path("stderr.txt");
    // Fd 2 is duplicated, pointed at the file while the object is built, then restored. The fflush
    // calls keep earlier and later buffered output out of the captured file.
    int saved = ::dup(2);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    auto s = MakeRef<cAudioSettings>();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(testsupport::ReadFile(log), "");
    // On a real machine any count is possible, so only a non-negative count is required.
    EXPECT_GE(s->NumberPlayers, 0);
}
