/*
 * Loads a named audio settings profile from the machine registry into this object, saves it back,
 * finds an installed audio editor and shows the settings dialog. LoadProfile fills the
 * player-to-device table soundCards_ in one of two ways. It can hand out suitable 44.1 kHz mono
 * output devices in turn, or it can read each player's stored card. The last-player numbers, the
 * recording card and the editing card are then derived from that table. The table's size comes
 * from SetMAXPLAYERS, so the constructor calls SetMAXPLAYERS before the first LoadProfile.
 * SaveProfile writes the same values back through a single registry transaction, storing the last
 * player as 255.
 */
#include "rozuzezer/core/cAudioSettings.h"

#include "platform/base/Numeric.h"
#include "platform/devices/Devices.h"
#include "platform/fs/DriveMap.h"
#include "platform/registry/SettingsSnapshot.h"
#include "rozuzezer/core/SettingsDialogs.h"
#include "rozuzezer/core/WaveDevices.h"
#include "shared/helpers/FileHelper.h"
#include "shared/helpers/RegistryHelper.h"
#include "shared/helpers/SystemHelper.h"
#include "shared/helpers/Utility.h"

#include <string_view>

namespace rozuzezer {

namespace {

using helpers::HKEY_LOCAL_MACHINE;

// The prefix ends in a backslash, so ProfileKeys appends the profile name directly, e.g.
// ".default" gives "...Profiles\\.default\\Players".
constexpr std::string_view kProfilesKey = "SOFTWARE\\Brevant\\Verudivur\\Profiles\\";

// Every device question of the profile is about 44.1 kHz mono.
constexpr std::int32_t kRate = 44100;
constexpr std::int16_t kChannels = 1;

// Strips only spaces and tabs from both ends, not line breaks; an all-blank input gives "".
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Both separators count, because stored paths may use either form.
bool EndsInSeparator(std::string_view s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// The three subkeys of one profile.
struct ProfileKeys {
    // players, audioEditor and verudivur are built from base, which works only because base is
    // declared first on the next line; members initialise in declaration order.
    explicit ProfileKeys(const std::string& profile)
        : base(std::string(kProfilesKey) + profile), players(base + "\\Players"),
          audioEditor(base + "\\AudioEditor"), verudivur(base + "\\Verudivur") {}
    std::string base, players, audioEditor, verudivur;
};

// A fresh RegistryHelper is used for each read, and def is passed through as the fallback.
std::int32_t ReadLong(const std::string& key, std::string_view name, std::int32_t def) {
    return helpers::RegistryHelper().ReadNumber(HKEY_LOCAL_MACHINE, key, name, def);
}
// 16-bit fields take only what fits (error 6 otherwise).
std::int16_t ReadInt(const std::string& key, std::string_view name, std::int32_t def) {
    return platform::CheckInt16(ReadLong(key, name, def));
}
std::string ReadText(const std::string& key, std::string_view name, std::string_view def) {
    return helpers::RegistryHelper().ReadText(HKEY_LOCAL_MACHINE, key, name, def);
}

// No padding: 3 gives "PlayerSoundCardNumber3" and 10 gives "PlayerSoundCardNumber10".
std::string PlayerValueName(int i) { return "PlayerSoundCardNumber" + std::to_string(i); }

// 99 and 255 stand for the last player.
std::int16_t LastPlayerMeans(std::int16_t value, std::int32_t numberPlayers) {
    // With 8 players, 255 or 99 gives 8; 0 and any other value pass unchanged.
    return (value == 99 || value == 255) ? platform::CheckInt16(numberPlayers) : value;
}
// ... and the last player is stored as 255, so it follows later changes of the count.
std::int32_t AsStoredPlayer(std::int16_t value, std::int32_t numberPlayers) {
    // With 8 players, 8 is stored as 255 and 7 as 7. A later load with 10 players then reads that
    // 255 as 10.
    return value == numberPlayers ? 255 : value;
}

// "1.23456" -> 1.23456; reads up to the first character that is not part of the number.
float ReadFade(const std::string& text) { return platform::ToSingle(platform::Val(text)); }

// Rounds to three decimals with ties to even, so the stored text carries at most three decimals.
std::string FadeText(float value) {
    double rounded = platform::RoundHalfEven(static_cast<double>(value) * 1000.0) / 1000.0;
    return platform::FormatDouble(rounded);
}

// `name` in the folder of a stored path (a native folder or one with a drive letter),
// found without regard to letter case; "" when the folder is empty.
std::string InFolder(std::string_view folder, std::string_view name) {
    // An all-blank folder gives "" without touching the file system.
    std::string f = Trim(folder);
    if (f.empty()) return {};
    std::string native = platform::fs::ToNativePath(f);
    while (native.size() > 1 && EndsInSeparator(native)) native.pop_back();
    // The loop keeps a lone root separator (size 1) but strips any others at the end, so
    // FindNoCase gets a folder without a trailing separator.
    return helpers::FileHelper().FindNoCase(native, name);
}

bool Present(const std::string& path) {
    // An empty path short-circuits before FileSize is called; a zero-length file counts as absent.
    return !path.empty() && helpers::FileHelper().FileSize(path) > 0;
}

} // namespace

// The order matters. The temporary folder and AudioEditor are set first because LoadProfile uses
// them as read defaults. audioFormat_ must exist before LoadProfile may call SetFormatText on it.
// SetMAXPLAYERS sizes soundCards_ before LoadProfile indexes it.
cAudioSettings::cAudioSettings() {
    EditorTemporaryDirectory = Trim(helpers::FileHelper().TempFolder());
    AudioEditor = FindAudioEditor();
    audioFormat_ = platform::component::MakeRef<helpers::cAudioFormat>();
    SetMAXPLAYERS(12);
    LoadProfile(".default");
    // LoadProfile sets ProfileName, so it is cleared afterwards.
    ProfileName.clear();
}

cAudioSettings::~cAudioSettings() = default;

void cAudioSettings::SetMAXPLAYERS(std::int16_t value) {
    // Clamped to 1..99, so 150 becomes 99 and 0 becomes 1.
    maxPlayers_ = static_cast<std::int16_t>(helpers::cUtility::ClampLong(value, 1, 99));
    // A NumberPlayers of -1 is left alone, because it is not above the maximum.
    if (NumberPlayers > maxPlayers_) NumberPlayers = maxPlayers_;
    // Every entry becomes 0, so any card assignments must come after this call.
    soundCards_.assign(static_cast<std::size_t>(maxPlayers_), 0);
}

std::int16_t cAudioSettings::PlayerSoundCardNumber(std::int16_t Index) const {
    if (Index < 1 || Index > maxPlayers_) return 0;
    // Index 1 maps to [0]. The entries are 32-bit, so the narrowing goes through CheckInt16.
    return platform::CheckInt16(soundCards_[static_cast<std::size_t>(Index) - 1]);
}

void cAudioSettings::SetPlayerSoundCardNumber(std::int16_t Index, std::int16_t value) {
    if (Index < 1 || Index > maxPlayers_) return;
    soundCards_[static_cast<std::size_t>(Index) - 1] = value;
}

// The level is held by the utility object, not by this settings object.
std::int32_t cAudioSettings::DebugMode() const { return helpers::Utility().DebugLevel(); }

void cAudioSettings::SetDebugMode(std::int32_t value) { helpers::Utility().SetDebugLevel(value); }

bool cAudioSettings::LoadProfile(const std::string& Profile) {
    using namespace MultimediaAPI;
    // The check comes before ProfileName or any field changes.
    if (Profile.empty()) return false;
    // One reading of the device lists serves every question below, and one version of the
    // settings every value: a save by another program meanwhile gives all of its values or
    // none of them.
    platform::devices::ScopedSnapshot snapshot;
    // Both snapshots live until the function returns, which covers every read below.
    platform::ScopedSettingsSnapshot settings;

    ProfileName = Profile;
    const ProfileKeys key(Profile);
    const std::string& players = key.players;

    // The system's default recording device (0: the sound server's default source, which
    // follows the user's choice there); the last one listed is often a monitor of an output.
    // Without a default input, the last suitable one.
    std::int32_t recordingDefault =
        platform::devices::Devices().defaultInput >= 0 ? 0 : LastSuitableWaveInDevice(kRate, kChannels) + 1;

    // Any nonzero value is true, including the -1 that SaveProfile writes for true.
    AutomaticPlayerAssignment = ToVBool(ReadLong(players, "AutomaticPlayerAssignment", 1) != 0);

    // -1, or the default when no value is stored, means one player per suitable output device.
    NumberPlayers = ReadLong(players, "NumberPlayers", -1);
    // allSuitable is taken before the forced count and the clamp. A stored -1 with
    // ForceNumberCartPlayers 4 therefore still takes the device-counting branch, with 4 players
    // instead of a count.
    const bool allSuitable = NumberPlayers == -1;
    if (ForceNumberCartPlayers > 0) NumberPlayers = ForceNumberCartPlayers;
    if (NumberPlayers > maxPlayers_) NumberPlayers = maxPlayers_;

    if (!allSuitable) {
        // d is the last device handed out; once none is left, every further player shares
        // the highest suitable one.
        std::int16_t d = -1;
        bool noneLeft = false;
        // All MAXPLAYERS slots are visited, so slots above NumberPlayers are reset to 0.
        for (int i = 1; i <= maxPlayers_; ++i) {
            std::int32_t card;
            if (i > NumberPlayers) {
                card = 0;
            } else if (AutomaticPlayerAssignment) {
                // Example with suitable devices at indexes 0 and 2 and four players: player 1 gets
                // card 1, and player 2 searches from index 1, finds 2 and gets card 3. Player 3
                // finds nothing from index 3, so it sets noneLeft and gets the last suitable
                // device, card 3. Player 4 then gets card 3 without searching.
                std::int16_t next =
                    noneLeft ? -1
                             : FindSuitableWaveOutDevice(static_cast<std::int16_t>(d + 1), kRate,
                                                         kChannels);
                if (next >= 0) {
                    d = next;
                    card = d + 1;
                } else {
                    noneLeft = true;
                    card = LastSuitableWaveOutDevice(kRate, kChannels) + 1;
                }
            } else {
                // The default is i, so player i falls back to device index i-1.
                card = ReadInt(players, PlayerValueName(i), i);
            }
            soundCards_[static_cast<std::size_t>(i) - 1] = card;
        }
    } else {
        // This runs only when no count was forced.
        if (NumberPlayers == -1) {
            NumberPlayers = CountSuitableWaveOutDevices(kRate, kChannels);
            helpers::Utility().DebugLog("Number Suitable Wave Out Devices=" +
                                        std::to_string(NumberPlayers));
            if (NumberPlayers > maxPlayers_) NumberPlayers = maxPlayers_;
            helpers::Utility().DebugLog("Checked Number Suitable Wave Out Devices=" +
                                        std::to_string(NumberPlayers));
        }
        const std::int32_t ourMaker = helpers::MultimediaHelper().ManufacturerID();
        bool recorderChosen = false;
        std::int16_t d = -1;
        bool noneLeft = false;
        // The bound on maxPlayers_ guards soundCards_ in case NumberPlayers was forced above the
        // maximum.
        for (int i = 1; i <= NumberPlayers && i <= maxPlayers_; ++i) {
            std::int16_t next =
                noneLeft ? -1
                         : FindSuitableWaveOutDevice(static_cast<std::int16_t>(d + 1), kRate,
                                                     kChannels);
            // Unlike the fixed-count branch, players left without a device here get 0, the system
            // default, not the highest suitable device. continue also skips the recorder check.
            if (next < 0) {
                noneLeft = true;
                soundCards_[static_cast<std::size_t>(i) - 1] = 0;
                continue;
            }
            d = next;
            soundCards_[static_cast<std::size_t>(i) - 1] = d + 1;
            // Only the first matching device is taken as recorder. The output index d is looked up
            // as an input device.
            if (!recorderChosen) {
                // A card of our own make that also records is the natural recorder.
                auto input = platform::devices::GetDeviceCaps(platform::devices::Direction::Input, d);
                if (input && input->manufacturerId == ourMaker) {
                    recordingDefault = d + 1;
                    recorderChosen = true;
                }
            }
        }
    }

    // These run after NumberPlayers is final, so 255 maps to the count just settled.
    InstantPlayerNumber = LastPlayerMeans(ReadInt(players, "InstantPlayerNumber", 0), NumberPlayers);
    HookPlayer = LastPlayerMeans(ReadInt(players, "HookPlayerNumber", 0), NumberPlayers);
    PreviewPlayer = LastPlayerMeans(ReadInt(players, "PreviewPlayerNumber", 0), NumberPlayers);

    // recordingDefault is either 0 or the recorder chosen above.
    RecordingSoundCardNumber = ReadInt(players, "RecordingSoundCardNumber", recordingDefault);
    const std::int32_t lastRecorder = LastSuitableWaveInDevice(kRate, kChannels) + 1;
    // Example: a stored 5 when the last suitable input has index 2 becomes 3.
    if (RecordingSoundCardNumber > lastRecorder)
        RecordingSoundCardNumber = platform::CheckInt16(lastRecorder);

    // The default 255 selects the last player.
    EditPlayerNumber = LastPlayerMeans(ReadInt(players, "EditPlayerNumber", 255), NumberPlayers);
    const std::int32_t editDefault = EditPlayerNumber < 1
                                         ? LastSuitableWaveOutDevice(kRate, kChannels) + 1
                                         : PlayerSoundCardNumber(EditPlayerNumber);
    EditSoundCardNumber = ReadInt(players, "EditSoundCardNumber", editDefault);

    LockPlayerWhenRecording = ReadInt(players, "LockPlayerWhenRecording", 0);
    OnlyAllowEjectStoppedCarts = ReadLong(players, "OnlyAllowEjectStoppedCarts", 0);
    FirstPlayer = ReadInt(players, "FirstPlayer", 1);
    LastPlayer = ReadInt(players, "LastPlayer", 255);
    // The value is stored as text and parsed by ReadFade; the default is "2".
    FadeDuration = ReadFade(ReadText(players, "FadeDuration", "2"));
    FadeFirePercent = ReadInt(players, "FadeFirePercent", 65);

    // The current value, which the constructor found, is the default, so a profile without
    // ExternalFilename keeps the found editor.
    AudioEditor = ReadText(key.audioEditor, "ExternalFilename", AudioEditor);
    EditorTemporaryDirectory =
        ReadText(key.audioEditor, "TemporaryDirectory", EditorTemporaryDirectory);
    // An empty folder would put the editor's files in the root folder: keep the system's.
    if (Trim(EditorTemporaryDirectory).empty())
        EditorTemporaryDirectory = helpers::FileHelper().TempFolder();
    if (!EndsInSeparator(EditorTemporaryDirectory)) EditorTemporaryDirectory += '/';

    AudioEditorPriority = ReadInt(players, "AudioEditorPriority", 10);
    AudioEditorRunAtIdleSpeed = ReadInt(players, "AudioEditorRunAtIdleSpeed", 0);
    LumoStreamUseLargeBuffers = ReadInt(players, "LumoStreamUseLargeBuffers", 0);
    LumoStreamDebugMode = ReadInt(players, "LSDebugMode", 0);
    UseLegacyFileCopyMode = ReadInt(players, "UseLegacyFileCopyMode", 0);
    HighlightPlayedCarts = ReadInt(key.verudivur, "HighlightPlayedCarts", 0);
    HighlightPlayedCartsDuration = ReadLong(key.verudivur, "HighlightPlayedCartsDuration", 0);

    UsePlayerDucking = ReadInt(players, "UsePlayerDucking", 1);
    GeneralVolume = ReadInt(players, "GeneralVolume", 100);
    // With ducking on, the stored SweptVolume is ignored and follows GeneralVolume; SaveProfile
    // deletes it in that case.
    SweptAudioVolume = UsePlayerDucking == 0 ? ReadInt(players, "SweptVolume", 100) : GeneralVolume;
    // Example: GeneralVolume 100 gives a default of 90.
    DuckAudioVolume = ReadInt(players, "DuckAudioVolume", GeneralVolume - 10);
    CartGroupVolume = ReadInt(players, "CartGroupVolume", 100);
    AdvertVolume = ReadInt(players, "AdvertVolume", 100);

    const std::string format = ReadText(players, "AudioFormat", "");
    // An empty stored format leaves audioFormat_ as it was, so it keeps the format of an earlier
    // load.
    if (!format.empty()) audioFormat_->SetFormatText(format);

    AudioAllowOtherFormat = ReadInt(players, "AudioAllowOtherFormat", 0);
    AudioRecordLocal = ReadInt(players, "AudioRecordLocal", 0);
    PlayerDisplayAlignment = ReadLong(players, "DisplayAlignment", 0);
    // Defaults in place of what a damaged file holds still load, but the host is told.
    settings.NoteDamage();
    return true;
}

bool cAudioSettings::SaveProfile(const std::string& Profile) const {
    // This returns before any transaction is opened.
    if (Profile.empty()) return false;
    const ProfileKeys key(Profile);
    const std::string& players = key.players;
    // One change for every player of the station: a save cut short must not leave a profile
    // that is half new and half old.
    helpers::cRegistryTransaction tx(HKEY_LOCAL_MACHINE);
    auto WriteLong = [&tx](const std::string& k, std::string_view name, std::int32_t value,
                           std::int32_t def) { tx.WriteNumber(k, name, value, def); };
    auto WriteText = [&tx](const std::string& k, std::string_view name, std::string_view value,
                           std::string_view def) { tx.WriteText(k, name, value, def); };
    auto Delete = [&tx](const std::string& k, std::string_view name) { tx.DeleteValue(k, name); };

    // True is written as -1, which LoadProfile reads back as true.
    WriteLong(players, "AutomaticPlayerAssignment", AutomaticPlayerAssignment ? -1 : 0, 1);
    WriteLong(players, "NumberPlayers", NumberPlayers, -1);
    for (int i = 1; i <= maxPlayers_; ++i) {
        // In automatic mode the per-player cards are deleted; LoadProfile ignores them in that
        // mode anyway.
        if (AutomaticPlayerAssignment)
            Delete(players, PlayerValueName(i));
        else
            WriteLong(players, PlayerValueName(i), soundCards_[static_cast<std::size_t>(i) - 1], i);
    }
    // The last player is written as 255, so it follows a later change of NumberPlayers.
    WriteLong(players, "InstantPlayerNumber", AsStoredPlayer(InstantPlayerNumber, NumberPlayers), -1);
    WriteLong(players, "HookPlayerNumber", AsStoredPlayer(HookPlayer, NumberPlayers), -1);
    WriteLong(players, "PreviewPlayerNumber", AsStoredPlayer(PreviewPlayer, NumberPlayers), -1);

    WriteLong(players, "RecordingSoundCardNumber", RecordingSoundCardNumber, -1);
    WriteLong(players, "EditPlayerNumber", AsStoredPlayer(EditPlayerNumber, NumberPlayers), -1);
    WriteLong(players, "EditSoundCardNumber", EditSoundCardNumber, -1);

    WriteLong(players, "LockPlayerWhenRecording", LockPlayerWhenRecording, 0);
    WriteLong(players, "OnlyAllowEjectStoppedCarts", OnlyAllowEjectStoppedCarts, 0);
    WriteLong(players, "FirstPlayer", FirstPlayer, 1);
    WriteLong(players, "LastPlayer", LastPlayer, 255);

    // FadeText rounds the value to three decimals before it is written.
    WriteText(players, "FadeDuration", FadeText(FadeDuration), "2");
    WriteLong(players, "FadeFirePercent", FadeFirePercent, 65);

    WriteText(key.audioEditor, "ExternalFilename", AudioEditor, "");
    WriteText(key.audioEditor, "TemporaryDirectory", EditorTemporaryDirectory, "");

    WriteLong(players, "AudioEditorPriority", AudioEditorPriority, 10);
    WriteLong(players, "AudioEditorRunAtIdleSpeed", AudioEditorRunAtIdleSpeed, 0);
    WriteLong(players, "LumoStreamUseLargeBuffers", LumoStreamUseLargeBuffers, 0);
    WriteLong(players, "LSDebugMode", LumoStreamDebugMode, 0);
    WriteLong(players, "UseLegacyFileCopyMode", UseLegacyFileCopyMode, 0);
    WriteLong(key.verudivur, "HighlightPlayedCarts", HighlightPlayedCarts, 0);
    WriteLong(key.verudivur, "HighlightPlayedCartsDuration", HighlightPlayedCartsDuration, 0);

    WriteLong(players, "UsePlayerDucking", UsePlayerDucking, 1);
    WriteLong(players, "GeneralVolume", GeneralVolume, 100);
    // This mirrors LoadProfile: SweptVolume is kept only while ducking is off.
    if (UsePlayerDucking != 0)
        Delete(players, "SweptVolume");
    else
        WriteLong(players, "SweptVolume", SweptAudioVolume, 100);
    WriteLong(players, "DuckAudioVolume", DuckAudioVolume, GeneralVolume - 10);
    WriteLong(players, "CartGroupVolume", CartGroupVolume, 100);
    WriteLong(players, "AdvertVolume", AdvertVolume, 100);

    // The format text is written even when it is empty.
    WriteText(players, "AudioFormat", audioFormat_->FormatText(), "");

    WriteLong(players, "AudioAllowOtherFormat", AudioAllowOtherFormat, 0);
    WriteLong(players, "AudioRecordLocal", AudioRecordLocal, 0);
    WriteLong(players, "DisplayAlignment", PlayerDisplayAlignment, 0);
    // The writes above go through tx; its Commit gives the result.
    return tx.Commit();
}

std::string cAudioSettings::FindAudioEditor() const {
    auto& utility = helpers::Utility();
    // The start and end of the search are logged even when nothing is found.
    utility.DebugLog("Start FindAudioEditor");
    std::string result;

    // Our own editor first: "LumoEdit.exe" as other machines install it, or the program
    // as it is built here.
    const std::string folder = helpers::FileHelper().SpecialFolder(38) + "/Brevant/LumoEdit v1";
    if (!Trim(folder).empty()) {
        // The name with the extension is tried first, and the first name present wins.
        for (std::string_view name : {"LumoEdit.exe", "LumoEdit"}) {
            std::string candidate = InFolder(folder, name);
            if (Present(candidate)) {
                result = candidate;
                break;
            }
        }
    }

    // Then the outside editors that register their folder.
    struct Outside {
        std::string_view key, value, program;
    };
    // The CE96 entry puts MAINDIR in the key path and reads an empty value name.
    static constexpr Outside kOutside[] = {
        {"Software\\Syntrillium\\CEPro", "MAINDIR", "COOLPRO.EXE"},
        {"Software\\Syntrillium\\CE2000", "MAINDIR", "COOL2000.EXE"},
        {"Software\\Syntrillium\\CE96\\MAINDIR", "", "COOL96.EXE"},
    };
    for (const auto& editor : kOutside) {
        // Once a present editor is found, later entries are not consulted, so earlier entries take
        // precedence.
        if (!Trim(result).empty() && Present(result)) break;
        std::string dir = Trim(helpers::RegistryHelper().ReadText(HKEY_LOCAL_MACHINE, editor.key,
                                                                  editor.value, ""));
        // A missing or blank registry entry skips that editor.
        if (dir.empty()) continue;
        std::string candidate = InFolder(dir, editor.program);
        if (Present(candidate)) result = candidate;
    }

    // The result is logged even when it is "".
    utility.DebugLog("Finish FindAudioEditor - " + result);
    return result;
}

bool cAudioSettings::DisplaySettings() {
    auto dialog = MakeAudioSettingsDialog();
    // With no dialog, this returns false and leaves the settings untouched.
    if (!dialog) return false;
    // The dialog works on this object itself, so it must be given the settings before ShowModal.
    dialog->SetSettings(*this);
    dialog->ShowModal();
    // Cancelled is read before reset releases the dialog.
    const bool accepted = !dialog->Cancelled();
    dialog.reset();
    return accepted;
}

} // namespace rozuzezer
