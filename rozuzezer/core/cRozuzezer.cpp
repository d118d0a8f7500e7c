/*
 * Keeps a station's list of audio locations in two one-based lists, main and alternate, which both
 * start with 11 slots. It loads and saves the main list under a per-profile settings key, and
 * reads and writes a settings file kept in the first location. The constructor loads the
 * ".default" profile and then clears the profile name, and LoadProfile always ends by reading the
 * settings file from location 1. CheckSettings tests the first slots and, when one fails, can
 * search the drives, fill the gaps and reload the settings. The dialog methods bind a modal dialog
 * to this object, and DisplayAudioLocations puts back both folders and locations when it cannot
 * make one.
 */
#include "rozuzezer/core/cRozuzezer.h"

#include "platform/base/DateTime.h"
#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Numeric.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/Files.h"
#include "platform/profile/Profile.h"
#include "platform/registry/SettingsSnapshot.h"
#include "rozuzezer/core/SettingsDialogs.h"
#include "shared/helpers/FileHelper.h"
#include "shared/helpers/RegistryHelper.h"
#include "shared/helpers/SystemHelper.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace rozuzezer {

namespace {

using helpers::HKEY_LOCAL_MACHINE;

// The profile name is appended directly, so each profile is a subkey of this prefix and its
// trailing backslash is the separator.
constexpr std::string_view kProfilesKey = "SOFTWARE\\Brevant\\Verudivur\\Profiles\\";
// Sets the starting size of both lists and caps how many slots CheckSettings and
// UniqueAudioLocations look at, even when more locations are set.
constexpr int kDefaultLocations = 11;

// Each char goes through unsigned char, so bytes above 127 never reach toupper as negative values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    // The length test comes first so std::equal never reads past b; for example "D:\Audio" matches
    // "d:\AUDIO".
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string WithoutTrailingSeparator(std::string s) {
    // Removes only one separator and leaves a single-character string alone, so "\" stays as it is
    // and "C:\Audio\\" becomes "C:\Audio\".
    if (s.size() > 1 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return s;
}

// A location as the system can open it: drive letters through the drive map, each part
// matched without regard to letter case.
std::string Native(std::string_view location) { return platform::fs::ResolveNoCase(location); }

// `name` inside a location, found without regard to letter case.
std::string InLocation(std::string_view location, std::string_view name) {
    return helpers::FileHelper().FindNoCase(Native(location), name);
}

// Creates a location's folder with its parents; false when it cannot be made, also for a
// drive letter the drive map does not know (there is nowhere to make it).
bool CreateLocation(std::string_view location) {
    // Only drive-letter locations are checked against the drive map; any other location goes
    // straight to folder creation.
    if (platform::fs::HasDriveLetter(location)) {
        platform::fs::Drive drive;
        if (!platform::fs::FindDrive(location[0], drive)) return false;
    }
    return helpers::FileHelper().CreateFolder(Native(location), true);
}

// A location's folder made with its missing parents, each folder made noted in `made`
// (parents first); false when one cannot be made.
bool MakeLocation(std::string_view location, std::vector<std::string>& made) {
    if (platform::fs::HasDriveLetter(location)) {
        platform::fs::Drive drive;
        if (!platform::fs::FindDrive(location[0], drive)) return false;
    }
    std::string path = Native(location);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::vector<std::string> missing;
    // Walks upward until it finds an existing folder: when /mnt/a exists, "/mnt/a/b/c" gives
    // missing = {/mnt/a/b/c, /mnt/a/b}. The walk stops at a root or at a path with no separator.
    for (std::string p = path; !p.empty() && !platform::fs::FolderExists(p);) {
        missing.push_back(p);
        const std::size_t sep = p.rfind('/');
        if (sep == std::string::npos || sep == 0) break;
        p.resize(sep);
    }
    // Folders are made parents first, and each is recorded only after mkdir succeeds, so a caller
    // rolling back removes only folders this call made; the first failure stops the loop.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0) return false;
        made.push_back(*it);
    }
    // The final test catches a walk that stopped early (a relative or root path) without the
    // target being made.
    return platform::fs::FolderExists(path);
}

std::string SettingsFile(std::string_view location) { return InLocation(location, "Zozuver.ini"); }

// For example, i = 3 gives "Carts3.LST".
std::string ListFileName(int i) { return "Carts" + std::to_string(i) + ".LST"; }

// Runs one step of a sequence whose failures are skipped.
template <typename Fn>
void Skipping(Fn&& step) {
    // Only std::exception is swallowed; anything else thrown still propagates to the caller.
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

// Both lists start with 11 empty entries, so LoadProfile has slots to fill.
cRozuzezer::cRozuzezer()
    : main_(kDefaultLocations), alternate_(kDefaultLocations) {
    // Loads the default profile's locations and settings, then clears the name so the object
    // reports no named profile.
    LoadProfile(".default");
    profileName_.clear();
}

std::string cRozuzezer::AudioLocation(std::int16_t Index) const {
    // Indices are one-based, and an index out of range reads as an empty string, just as an unset
    // slot does.
    if (Index < 1 || Index > NumberAudioLocations()) return {};
    return main_[static_cast<std::size_t>(Index) - 1];
}

void cRozuzezer::SetAudioLocation(std::int16_t Index, std::string value) {
    // A write out of range is dropped silently.
    if (Index < 1 || Index > NumberAudioLocations()) return;
    main_[static_cast<std::size_t>(Index) - 1] = WithoutTrailingSeparator(std::move(value));
}

std::string cRozuzezer::AlternateAudioLocation(std::int16_t Index) const {
    if (Index < 1 || Index > NumberAudioLocations()) return {};
    return alternate_[static_cast<std::size_t>(Index) - 1];
}

void cRozuzezer::SetAlternateAudioLocation(std::int16_t Index, std::string value) {
    if (Index < 1 || Index > NumberAudioLocations()) return;
    alternate_[static_cast<std::size_t>(Index) - 1] = WithoutTrailingSeparator(std::move(value));
}

void cRozuzezer::SetNumberAudioLocations(std::int16_t value) {
    // A count below 1 raises an error; growing adds empty entries and shrinking drops the last
    // ones. Both lists are resized together, so an index valid for one is valid for the other.
    if (value < 1) platform::Raise(platform::err::InvalidPropertyValue);
    main_.resize(static_cast<std::size_t>(value));
    alternate_.resize(static_cast<std::size_t>(value));
}

int cRozuzezer::CheckedSlots() const {
    // With 15 locations this checks 11; with 4 it checks 4.
    return std::min<int>(kDefaultLocations, NumberAudioLocations());
}

void cRozuzezer::LoadProfile(const std::string& Name) {
    // An empty name leaves every location and the profile name unchanged.
    if (Name.empty()) return;
    const std::string key = std::string(kProfilesKey) + Name;
    // The list of locations as one save left it, never half of an old list.
    platform::ScopedSettingsSnapshot settings;
    // A missing value reads as an empty string, and only the current number of slots is read.
    for (int i = 1; i <= NumberAudioLocations(); ++i)
        main_[static_cast<std::size_t>(i) - 1] = helpers::RegistryHelper().ReadText(
            HKEY_LOCAL_MACHINE, key, "AudioLocation" + std::to_string(i), "");
    profileName_ = Name;
    // The name is set before the settings are read, and a false result from the read is not passed
    // on.
    GetRozuzezerSettings(AudioLocation(1));
}

void cRozuzezer::SaveProfile(const std::string& Name) {
    if (Name.empty()) return;
    const std::string key = std::string(kProfilesKey) + Name;
    // The station's list of locations is one change: never half of the old list.
    helpers::cRegistryTransaction tx(HKEY_LOCAL_MACHINE);
    // Writes one value per current slot, with an empty default.
    for (int i = 1; i <= NumberAudioLocations(); ++i)
        tx.WriteText(key, "AudioLocation" + std::to_string(i), main_[static_cast<std::size_t>(i) - 1], "");
    tx.Commit();
    // The name is recorded only after Commit returns.
    profileName_ = Name;
}

bool cRozuzezer::GetRozuzezerSettings(const std::string& RozuzezerLocation) {
    namespace ini = platform::profile;
    // Returns false when there is no location or its folder is missing, and every field keeps its
    // earlier value.
    if (RozuzezerLocation.empty() || !helpers::FileHelper().FolderExists(Native(RozuzezerLocation)))
        return false;
    const std::string file = SettingsFile(RozuzezerLocation);
    // Every value from one save of the file, whatever another computer writes meanwhile.
    platform::ScopedSettingsSnapshot settings;
    auto text = [&](std::string_view section, std::string_view key, std::string_view def) {
        return ini::GetPrivateProfileString(section, key, def, file);
    };
    auto whole = [&](std::string_view section, std::string_view key, std::int32_t def) {
        return ini::GetPrivateProfileInt(section, key, def, file);
    };
    auto whole16 = [&](std::string_view section, std::string_view key, std::int32_t def) {
        // Fields read through whole16 go through CheckInt16 before they are stored.
        return platform::CheckInt16(whole(section, key, def));
    };

    // Each key missing from the file takes the default given here.
    NumberCarts = whole("Verudivur", "NoCarts", 9999);
    PictureFileExtension = text("Verudivur", "PictureFileExtension", "JPG");
    AllowAudioFileLinking = whole16("Verudivur", "AllowAudioFileLinking", 0);
    UseIndividualCartListFiles = whole16("Verudivur", "UseIndividualCartListFiles", 0);
    StoreCopyrightInformationInCartChunk = whole16("CartChunk", "UseCopyrightInCartChunk", 0);

    // From here on a failing step is skipped and the next one runs.
    Skipping([&] {
        // A missing Version reads as "0.0", so a file without one counts as older than 2.6 and
        // triggers a backup. Version is then set to 2.6 so later loads skip it, even when the
        // backup itself failed.
        if (platform::Val(text("Verudivur", "Version", "0.0")) < 2.6) {
            Skipping([&] { BackupRozuzezer(false); });
            ini::WritePrivateProfileString("Verudivur", "Version", "2.6", file);
        }
    });
    Skipping([&] {
        // If the parse or conversion throws, the colour keeps its earlier value.
        NewCartBackColour = platform::ToInt32(platform::Val(text("Verudivur", "NewCartBackColour", "&H8000000F")));
    });
    Skipping([&] {
        NewCartForeColour = platform::ToInt32(platform::Val(text("Verudivur", "NewCartForeColour", "&H80000012")));
    });
    Skipping([&] { CDRipAskBeforeProcess = whole16("CDRipping", "AskBeforeProcess", 0); });
    Skipping([&] { CDRipNormalisePercent = whole16("CDRipping", "NormaliseAudioPercent", 63); });
    Skipping([&] { CDRipAutoTop = whole16("CDRipping", "AutoTopAudio", 0); });
    Skipping([&] { CDDBEnabled = whole16("CDDB", "AllowCDDB", 0); });
    Skipping([&] { CDDBServer = text("CDDB", "ServerAddress", kDefaultCDDBServer); });
    Skipping([&] { CDDBEmailAddress = text("CDDB", "EmailAddress", ""); });
    Skipping([&] { CDDBAllowSubmit = whole16("CDDB", "AllowSubmit", 0); });
    // Defaults in place of what a damaged file holds still load, but the host is told.
    settings.NoteDamage();
    return true;
}

bool cRozuzezer::SaveRozuzezerSettings(const std::string& RozuzezerLocation) {
    // No location would mean a file relative to wherever the program happens to run.
    if (RozuzezerLocation.empty()) return false;
    const std::string file = SettingsFile(RozuzezerLocation);
    // The numeric fields are turned into text in the order the writes below index them; the
    // colours and Version are not written.
    const std::string texts[] = {
        std::to_string(NumberCarts),           std::to_string(AllowAudioFileLinking),
        std::to_string(UseIndividualCartListFiles),
        std::to_string(StoreCopyrightInformationInCartChunk),
        std::to_string(CDRipAskBeforeProcess), std::to_string(CDRipNormalisePercent),
        std::to_string(CDRipAutoTop),          std::to_string(CDDBEnabled),
        std::to_string(CDDBAllowSubmit),
    };
    // Every computer of the wall reads this file: it gets all the new values at once or,
    // when one of them cannot be written, none.
    return platform::profile::WritePrivateProfileStrings(
        {
            {"Verudivur", "NoCarts", texts[0]},
            {"Verudivur", "PictureFileExtension", PictureFileExtension},
            {"Verudivur", "AllowAudioFileLinking", texts[1]},
            {"Verudivur", "UseIndividualCartListFiles", texts[2]},
            {"CartChunk", "UseCopyrightInCartChunk", texts[3]},
            {"CDRipping", "AskBeforeProcess", texts[4]},
            {"CDRipping", "NormaliseAudioPercent", texts[5]},
            {"CDRipping", "AutoTopAudio", texts[6]},
            {"CDDB", "AllowCDDB", texts[7]},
            {"CDDB", "ServerAddress", CDDBServer},
            {"CDDB", "EmailAddress", CDDBEmailAddress},
            {"CDDB", "AllowSubmit", texts[8]},
        },
        file);
}

void cRozuzezer::BackupRozuzezer(bool bForceBackup) {
    auto& files = helpers::FileHelper();
    // The stamp has minute resolution, so backups made within the same minute share one folder.
    const std::string stamp = platform::FormatDate(platform::Now(), "yyyy-mm-dd hh-nn");
    for (int i = 1; i <= NumberAudioLocations(); ++i) {
        const std::string location = AudioLocation(static_cast<std::int16_t>(i));
        if (location.empty()) continue;
        const std::string list = InLocation(location, ListFileName(i));
        // Skips an empty location and a list whose size is not above zero, which covers a missing
        // or empty file.
        if (!(files.FileSize(list) > 0)) continue;

        const std::string backups = InLocation(location, "Backups");
        if (!files.FolderExists(backups)) files.CreateFolder(backups, true);
        const std::string folder = helpers::FileHelper().FindNoCase(backups, stamp);
        if (!files.FolderExists(folder)) files.CreateFolder(folder, true);

        // Copies only when the folder has no copy yet (a negative size) or the copy is forced, so
        // a second run in the same minute does not copy again.
        if (files.FileSize(files.FindNoCase(folder, ListFileName(i))) < 0 || bForceBackup) {
            const bool stopped = files.CopyToFolder(
                list, folder, "Backing up Audio Wall lists - Part " + std::to_string(i));
            // A true result from CopyToFolder ends the whole loop, and the locations after it are
            // not backed up.
            if (stopped) break;
        }
    }
}

bool cRozuzezer::LookForAudioLocations(bool& IsNetwork, std::vector<std::string>& audLocation) const {
    IsNetwork = false;
    bool found = false;
    const int n = NumberAudioLocations();
    audLocation.assign(static_cast<std::size_t>(n), std::string());

    auto& system = helpers::SystemHelper();
    std::string localLetters = Upper(system.DriveLetters(3) + system.DriveLetters(5));
    std::string networkLetters = system.DriveLetters(4);
    // Local letters are upper case and network letters lower case, so a letter's case later tells
    // which kind of drive it is.
    for (char& c : networkLetters) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    static constexpr std::string_view kPrefixes[] = {"", "\\Data", "\\Orvanta", "\\Brevant"};
    for (const std::string& letters : {localLetters, networkLetters}) {
        for (char letter : letters) {
            const bool network = std::islower(static_cast<unsigned char>(letter)) != 0;
            for (int i = 1; i <= n; ++i) {
                const std::string index = std::to_string(i);
                // The candidates are the letter, a colon, a prefix and a suffix: for D, "\Data"
                // and i = 2 one candidate is "D:\Data\Audio\Audio2", and it is taken when
                // Carts2.LST there is not empty.
                const std::string suffixes[] = {"", "\\RozuzEzer", "\\RozuzEzer\\Audio" + index,
                                                "\\Audio", "\\Audio\\Audio" + index};
                for (std::string_view prefix : kPrefixes) {
                    for (const std::string& suffix : suffixes) {
                        const std::string folder =
                            std::string(1, letter) + ":" + std::string(prefix) + suffix;
                        if (!(helpers::FileHelper().FileSize(Native(folder + "\\Carts" + index + ".LST")) > 0))
                            continue;
                        // Set by any match on a network letter.
                        if (network) IsNetwork = true;
                        // A later match overwrites an earlier one, so a network drive, searched
                        // after the local ones, wins for that slot. The result is stored in upper
                        // case.
                        audLocation[static_cast<std::size_t>(i) - 1] = Upper(folder);
                        found = true;
                    }
                }
            }
        }
    }
    return found;
}

enCheckSettings cRozuzezer::CheckSettings() {
    using platform::MsgBox;
    using platform::MsgButtons;
    using platform::MsgIcon;
    using platform::MsgResult;
    auto& files = helpers::FileHelper();
    const int slots = CheckedSlots();

    bool failed = false;
    // Stops at the first slot that fails, whether it is empty, cannot be created (with a message)
    // or its folder is missing.
    for (int i = 1; i <= slots && !failed; ++i) {
        const std::string location = AudioLocation(static_cast<std::int16_t>(i));
        if (location.empty()) {
            failed = true;
        } else if (AutoCreateLocations && !CreateLocation(location)) {
            MsgBox("The Audio Location '" + location + "' could not be created", MsgButtons::OK,
                   MsgIcon::Exclamation);
            failed = true;
        } else if (!files.FolderExists(Native(location))) {
            failed = true;
        }
    }
    if (!failed) return cstOK;

    if (MsgBox("Do you want to automatically search for an existing Verudivur?", MsgButtons::YesNo,
               MsgIcon::Question) != MsgResult::Yes)
        return cstFailed;

    bool isNetwork = false;
    std::vector<std::string> found;
    if (!LookForAudioLocations(isNetwork, found)) {
        MsgBox("No existing Verudivur could be found - you will have to manually set the "
               "Verudivur Locations",
               MsgButtons::OK, MsgIcon::Information);
        return cstFailed;
    }
    // Trims the result to the checked slots and fills each empty slot from the one before: {A, "",
    // C} becomes {A, A, C}.
    found.resize(static_cast<std::size_t>(slots));
    if (found.empty() || found[0].empty()) return cstFailed;
    for (int i = 1; i < slots; ++i)
        if (found[static_cast<std::size_t>(i)].empty())
            found[static_cast<std::size_t>(i)] = found[static_cast<std::size_t>(i) - 1];

    // Lists each distinct location once; here the comparison is exact, with letter case counted.
    std::vector<std::string> shown{found[0]};
    std::string list = "     " + found[0];
    for (int i = 1; i < slots; ++i) {
        const std::string& f = found[static_cast<std::size_t>(i)];
        if (std::find(shown.begin(), shown.end(), f) != shown.end()) continue;
        shown.push_back(f);
        list += "\n     " + f;
    }
    if (MsgBox("An Verudivur has been found in: \n\n" + list + "\n\nDo you want to use this information?",
               MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return cstFailed;

    // The location's write removes one trailing backslash.
    for (int i = 1; i <= slots; ++i)
        SetAudioLocation(static_cast<std::int16_t>(i), found[static_cast<std::size_t>(i) - 1]);
    // The settings are reloaded from the new first location, and cstDiscovered is returned
    // whatever that read gives.
    GetRozuzezerSettings(AudioLocation(1));
    return cstDiscovered;
}

std::string cRozuzezer::UniqueAudioLocations() const {
    std::vector<std::string> seen;
    std::string joined;
    for (int i = 1; i <= CheckedSlots(); ++i) {
        // A slot's effective location is its alternate when set, otherwise its main one.
        // Duplicates are skipped without regard to case, and the rest are joined with '|': main
        // "D:\A" in slot 1 and alternate "d:\a" in slot 2 give "D:\A".
        std::string effective = AlternateAudioLocation(static_cast<std::int16_t>(i));
        if (effective.empty()) effective = AudioLocation(static_cast<std::int16_t>(i));
        if (std::any_of(seen.begin(), seen.end(),
                        [&](const std::string& s) { return SameNoCase(s, effective); }))
            continue;
        if (!seen.empty()) joined += '|';
        joined += effective;
        seen.push_back(std::move(effective));
    }
    return joined;
}

bool cRozuzezer::LocationCanBeMade(const std::string& location) {
    if (platform::fs::HasDriveLetter(location)) {
        platform::fs::Drive drive;
        if (!platform::fs::FindDrive(location[0], drive)) return false;
    }
    std::string p = Native(location);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return false;
    const std::string target = p;
    // The nearest part of the path that exists must be a folder that takes new folders.
    struct stat st {};
    // Walks upward while stat reports ENOENT, and any other error gives false. A bare name falls
    // back to "." and "/x" falls back to "/".
    while (::stat(p.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        const std::size_t sep = p.rfind('/');
        p = sep == std::string::npos ? "." : sep == 0 ? "/" : p.substr(0, sep);
    }
    if (!S_ISDIR(st.st_mode)) return false;
    // A target that already exists as a folder passes without a permission test; otherwise the
    // nearest existing ancestor needs write and search permission.
    return p == target || ::access(p.c_str(), W_OK | X_OK) == 0;
}

bool cRozuzezer::DisplayAudioLocations() {
    auto dialog = MakeAudioLocationsDialog();
    if (!dialog) return false;
    // A snapshot of the locations taken before the dialog runs, used to put them back if a folder
    // cannot be made.
    std::vector<std::string> before;
    for (int i = 1; i <= NumberAudioLocations(); ++i) before.push_back(AudioLocation(static_cast<std::int16_t>(i)));
    dialog->SetVerudivur(*this);
    dialog->ShowModal();
    const bool cancelled = dialog->Cancelled();
    // The dialog is destroyed before any folder is made.
    dialog.reset();
    if (cancelled) return false;
    // Without auto-creation an accepted dialog returns true, whether or not its folders exist.
    if (!AutoCreateLocations) return true;
    // The dialog refuses a location that cannot be made; one that fails all the same (the
    // disk changed meanwhile) takes back the folders made and the locations written, so
    // False always means that nothing changed.
    auto& files = helpers::FileHelper();
    std::vector<std::string> made;
    for (int i = 1; i <= NumberAudioLocations(); ++i) {
        const std::string location = AudioLocation(static_cast<std::int16_t>(i));
        if (location.empty() || files.FolderExists(Native(location))) continue;
        if (!MakeLocation(location, made)) {
            // Removes the folders in reverse, so children go before their parents; the results of
            // rmdir are ignored.
            for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
            // Restores only the slots that existed before the dialog.
            for (std::size_t k = 0; k < before.size(); ++k)
                SetAudioLocation(static_cast<std::int16_t>(k + 1), before[k]);
            platform::MsgBox("The Audio Location '" + location + "' could not be created",
                             platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
            return false;
        }
    }
    return true;
}

bool cRozuzezer::DisplaySettings() {
    auto dialog = MakeGlobalRozuzezerSettingsDialog();
    // Returns false only when no dialog can be made; once shown, it always returns true.
    if (!dialog) return false;
    dialog->SetVerudivur(*this);
    dialog->ShowModal();
    dialog.reset();
    return true;
}

} // namespace rozuzezer
