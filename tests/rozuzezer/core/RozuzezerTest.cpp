/*
 * Tests `cRozuzezer`: audio locations and their bounds, profiles stored in the fixture's registry,
 * and the wall's `Zozuver.ini` read, stamped and saved. They also cover minute-stamped backups of
 * the `CartsN.LST` lists, the search over drives named in the drive map, and `CheckSettings`
 * answered by scripted message boxes. Further tests cover dialogs supplied through replaceable
 * factories and the object's publication by program id. Each test runs in the private world of
 * `SettingsEnv`. The helpers below make wall folders with list files and tie a backup's folder
 * name to the clock minute it ran in.
 */
#include "rozuzezer/core/cRozuzezer.h"

#include "RozuzezerSettingsEnv.h"
#include "platform/base/DateTime.h"
#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"
#include "platform/component/Dispatch.h"
#include "rozuzezer/capi/bvrozuzezer2.h"
#include "rozuzezer/core/Library.h"
#include "platform/profile/Profile.h"
#include "rozuzezer/core/SettingsDialogs.h"
#include "shared/helpers/FileHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace rozuzezer;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::component::MakeRef;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class Rozuzezer : public settings_test::SettingsEnv {
protected:
    // A wall folder inside the world, with list files Carts<i>.LST for the given indices.
    std::string Wall(const std::string& name, std::initializer_list<int> lists = {}) {
        // Each list file holds `list <i>`, so tests can tell which copy of which list a backup
        // holds.
        std::string folder = Folder(name);
        for (int i : lists)
            testsupport::WriteFile(folder + "/Carts" + std::to_string(i) + ".LST",
                                   "list " + std::to_string(i) + "\n");
        return folder;
    }
    // Covers locations 1 to 11, the count a new object starts with.
    static void SetAll(cRozuzezer& r, const std::string& location) {
        for (std::int16_t i = 1; i <= 11; ++i) r.SetAudioLocation(i, location);
    }
    // The stamp has minute resolution, the same form the backup folder names are compared against.
    static std::string Stamp() { return platform::FormatDate(platform::Now(), "yyyy-mm-dd hh-nn"); }

    // Runs `work` until it ran within one clock minute (at most three tries); returns that
    // minute's stamp.
    static std::string WithinOneMinute(const std::function<void()>& work) {
        // `work` is rerun while the minute changed during it, with at most three runs (attempts 0
        // to 2). The last run's start stamp is returned even if the minute changed. Because `work`
        // may run more than once, callers make it repeatable.
        for (int attempt = 0;; ++attempt) {
            std::string before = Stamp();
            work();
            if (Stamp() == before || attempt == 2) return before;
        }
    }
};

// Locations are numbered from 1, so the vector holds locations 1 to `NumberAudioLocations()` in
// order.
std::vector<std::string> Locations(const cRozuzezer& r) {
    std::vector<std::string> v;
    for (std::int16_t i = 1; i <= r.NumberAudioLocations(); ++i) v.push_back(r.AudioLocation(i));
    return v;
}

} // namespace

TEST_F(Rozuzezer, NewObjectReadsTheDefaultProfilesWall) {
    {
        // The inner scope releases this object before the default profile is given locations. Its
        // defaults show a new object with no wall to read.
        auto r = MakeRef<cRozuzezer>();
        EXPECT_EQ(r->NumberCarts, 9999);
        EXPECT_EQ(r->NumberAudioLocations(), 11);
        EXPECT_EQ(r->NewCartBackColour, static_cast<std::int32_t>(0x8000000Fu));
        EXPECT_EQ(r->NewCartForeColour, static_cast<std::int32_t>(0x80000012u));
        EXPECT_EQ(r->AutoCreateLocations, vbTrue);
        EXPECT_EQ(r->PictureFileExtension, "") << "no wall was read";
        EXPECT_EQ(r->CDRipNormalisePercent, 0);
        EXPECT_EQ(r->ProfileName(), "");
    }
    const std::string wall = Wall("wall");
    testsupport::WriteFile(wall + "/Zozuver.ini", "[Verudivur]\r\nNoCarts=5000\r\nVersion=2.6\r\n");
    // The `.default` profile is read at construction, yet `ProfileName()` stays empty for it.
    StoreText(ProfileKey(".default"), "AudioLocation1", wall);
    StoreText(ProfileKey(".default"), "AudioLocation2", wall + "\\");
    auto r = MakeRef<cRozuzezer>();
    EXPECT_EQ(r->ProfileName(), "");
    EXPECT_EQ(r->AudioLocation(1), wall);
    // The trailing backslash survives because values read from the profile are kept as stored;
    // only writes through the setters drop a separator.
    EXPECT_EQ(r->AudioLocation(2), wall + "\\") << "stored as read";
    EXPECT_EQ(r->NumberCarts, 5000);
    // The wall file has no such keys, so reading it fills `JPG` and 63 as defaults. Without a
    // wall, `PictureFileExtension` stayed empty.
    EXPECT_EQ(r->PictureFileExtension, "JPG");
    EXPECT_EQ(r->CDRipNormalisePercent, 63);
    EXPECT_EQ(r->CDDBServer, cRozuzezer::kDefaultCDDBServer);
}

TEST_F(Rozuzezer, LocationWritesDropOneTrailingSeparator) {
    // Only one trailing `\` or `/` is dropped. The C++ text `"x\\\\"` is `x` followed by two
    // backslashes and is stored as `x` with one. A lone `"/"` stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\", "C:"}, {"N:\\AUDIO\\", "N:\\AUDIO"}, {"/srv/wall/", "/srv/wall"},
        {"/", "/"},     {"x\\\\", "x\\"},             {"", ""},
    };
    auto r = MakeRef<cRozuzezer>();
    for (auto [written, stored] : cases) {
        r->SetAudioLocation(5, written);
        r->SetAlternateAudioLocation(5, written);
        EXPECT_EQ(r->AudioLocation(5), stored) << written;
        EXPECT_EQ(r->AlternateAudioLocation(5), stored) << written;
    }
    // Indices outside 1 to 11 are ignored when set and read back as empty.
    for (std::int16_t outside : {std::int16_t{0}, std::int16_t{12}, std::int16_t{-1}}) {
        r->SetAudioLocation(outside, "/x");
        r->SetAlternateAudioLocation(outside, "/x");
        EXPECT_EQ(r->AudioLocation(outside), "");
        EXPECT_EQ(r->AlternateAudioLocation(outside), "");
    }
    // A shorter list keeps the entries that fit.
    r->SetAudioLocation(2, "/two");
    // Shrinking to 3 keeps locations 1 to 3, including `/two` at location 2.
    r->SetNumberAudioLocations(3);
    EXPECT_EQ(Locations(*r), (std::vector<std::string>{"", "/two", ""}));
    for (std::int16_t bad : {std::int16_t{0}, std::int16_t{-4}}) {
        try {
            // A count of zero or less must throw `InvalidPropertyValue`, and the check after the
            // loop shows the list is unchanged.
            r->SetNumberAudioLocations(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.Number(), platform::err::InvalidPropertyValue);
        }
    }
    EXPECT_EQ(Locations(*r), (std::vector<std::string>{"", "/two", ""}));
}

// `SaveProfile` stores only the non-empty locations under the profile's key and never the
// alternates. `LoadProfile` replaces the locations and reads the wall of location 1. Empty profile
// names change neither the registry nor the object.
TEST_F(Rozuzezer, ProfileSaveAndLoad) {
    const std::string wall = Wall("wall");
    testsupport::WriteFile(wall + "/Zozuver.ini", "[Verudivur]\nNoCarts=3000\nVersion=2.6\n");
    auto a = MakeRef<cRozuzezer>();
    a->SetAudioLocation(1, wall);
    a->SetAudioLocation(11, "N:\\AUDIO");
    a->SetAlternateAudioLocation(1, "/elsewhere");
    a->SaveProfile("Studio");
    EXPECT_EQ(a->ProfileName(), "Studio");
    EXPECT_EQ(StoredText(ProfileKey("Studio"), "AudioLocation1"), wall);
    EXPECT_EQ(StoredText(ProfileKey("Studio"), "AudioLocation11"), "N:\\AUDIO");
    // Location 2 was empty, so no value was written for it.
    EXPECT_EQ(StoredText(ProfileKey("Studio"), "AudioLocation2"), "<missing>");

    auto b = MakeRef<cRozuzezer>();
    b->SetAlternateAudioLocation(3, "/alt");
    // `b`'s alternate set before the load is expected to survive it, since alternates are not part
    // of a profile.
    b->LoadProfile("Studio");
    EXPECT_EQ(b->ProfileName(), "Studio");
    EXPECT_EQ(Locations(*b), Locations(*a));
    EXPECT_EQ(b->AlternateAudioLocation(3), "/alt") << "alternates are not stored";
    EXPECT_EQ(b->AlternateAudioLocation(1), "");
    EXPECT_EQ(b->NumberCarts, 3000) << "the wall of location 1 was read";

    // Empty names touch nothing.
    const std::string before = MachineHive();
    // The in-memory change is made before the empty-name calls, so the checks show the empty load
    // did not reread the profile.
    b->SetAudioLocation(1, "/changed");
    b->SaveProfile("");
    b->LoadProfile("");
    EXPECT_EQ(MachineHive(), before);
    EXPECT_EQ(b->ProfileName(), "Studio");
    EXPECT_EQ(b->AudioLocation(1), "/changed");
}

// `GetRozuzezerSettings` returns false for an empty or absent folder and leaves every field
// untouched. It returns true for an existing folder, whether or not the file exists, and resets
// every field to the file's value or its default.
TEST_F(Rozuzezer, GetSettingsReadsTheWallsFile) {
    auto r = MakeRef<cRozuzezer>();
    r->NumberCarts = 1;
    EXPECT_FALSE(r->GetRozuzezerSettings(""));
    EXPECT_FALSE(r->GetRozuzezerSettings(Path("missing")));
    EXPECT_EQ(r->NumberCarts, 1) << "nothing read";

    const std::string wall = Wall("wall");
    // The file name is written in upper case, yet it is read, so the test expects the file to be
    // found whatever its letter case.
    testsupport::WriteFile(wall + "/ZOZUVER.INI",
                           "[Verudivur]\n"
                           "NoCarts=4000\n"
                           "PictureFileExtension=PNG\n"
                           "AllowAudioFileLinking=-1\n"
                           "UseIndividualCartListFiles=1\n"
                           "Version=2.6\n"
                           "NewCartBackColour=&H00FF00FF\n"
                           "NewCartForeColour=255\n"
                           "[CartChunk]\nUseCopyrightInCartChunk=1\n"
                           "[CDRipping]\nAskBeforeProcess=1\nNormaliseAudioPercent=90\nAutoTopAudio=1\n"
                           "[CDDB]\nAllowCDDB=1\nServerAddress=cddb.example.org\n"
                           "EmailAddress=ops@example.org\nAllowSubmit=1\n");
    ASSERT_TRUE(r->GetRozuzezerSettings(wall));
    EXPECT_EQ(r->NumberCarts, 4000);
    EXPECT_EQ(r->PictureFileExtension, "PNG");
    EXPECT_EQ(r->AllowAudioFileLinking, -1);
    EXPECT_EQ(r->UseIndividualCartListFiles, 1);
    EXPECT_EQ(r->StoreCopyrightInformationInCartChunk, 1);
    // The `&H` prefix marks a hexadecimal value, while `255` above is read as decimal.
    EXPECT_EQ(r->NewCartBackColour, 0x00FF00FF);
    EXPECT_EQ(r->NewCartForeColour, 255);
    EXPECT_EQ(r->CDRipAskBeforeProcess, 1);
    EXPECT_EQ(r->CDRipNormalisePercent, 90);
    EXPECT_EQ(r->CDRipAutoTop, 1);
    EXPECT_EQ(r->CDDBEnabled, 1);
    EXPECT_EQ(r->CDDBServer, "cddb.example.org");
    EXPECT_EQ(r->CDDBEmailAddress, "ops@example.org");
    EXPECT_EQ(r->CDDBAllowSubmit, 1);

    // A wall without a file: the defaults.
    const std::string bare = Wall("bare");
    // The earlier read had set every field, so these defaults show a missing file resets the
    // fields instead of leaving the last values.
    ASSERT_TRUE(r->GetRozuzezerSettings(bare));
    EXPECT_EQ(r->NumberCarts, 9999);
    EXPECT_EQ(r->PictureFileExtension, "JPG");
    EXPECT_EQ(r->CDRipNormalisePercent, 63);
    EXPECT_EQ(r->CDDBServer, "gnudb.gnudb.org") << "a public CD-database server";
    EXPECT_EQ(r->NewCartBackColour, static_cast<std::int32_t>(0x8000000Fu));
}

// Reading a wall whose file lacks `Version=2.6` first backs up each list into `Backups/<minute
// stamp>` under the location with that list's number, then stamps the version. A stamped wall is
// not backed up again.
TEST_F(Rozuzezer, OldWallIsBackedUpAndStampedOnce) {
    const std::string wall = Wall("wall", {1, 2});
    const std::string other = Wall("other", {3});
    testsupport::WriteFile(wall + "/Zozuver.ini", "[Verudivur]\nNoCarts=2000\n");
    auto r = MakeRef<cRozuzezer>();
    // Location 3 points elsewhere, so `Carts3.LST` is expected in that folder's backup and not in
    // `wall`'s.
    for (std::int16_t i = 1; i <= 11; ++i) r->SetAudioLocation(i, i == 3 ? other : wall);

    // Reading inside `WithinOneMinute` lets the test know the stamp used for the backup folder
    // name.
    std::string stamp = WithinOneMinute([&] { ASSERT_TRUE(r->GetRozuzezerSettings(wall)); });
    EXPECT_TRUE(fs::exists(wall + "/Backups/" + stamp + "/Carts1.LST"));
    EXPECT_TRUE(fs::exists(wall + "/Backups/" + stamp + "/Carts2.LST"));
    EXPECT_TRUE(fs::exists(other + "/Backups/" + stamp + "/Carts3.LST"));
    EXPECT_FALSE(fs::exists(wall + "/Backups/" + stamp + "/Carts3.LST"));
    EXPECT_EQ(platform::profile::GetPrivateProfileString("Verudivur", "Version", "", wall + "/Zozuver.ini"),
              "2.6");

    fs::remove_all(wall + "/Backups");
    ASSERT_TRUE(r->GetRozuzezerSettings(wall));
    EXPECT_FALSE(fs::exists(wall + "/Backups")) << "a 2.6 wall is not backed up again";
}

// Stamping and saving rewrite only the program's own keys. Comments, foreign keys and sections,
// the section order and CRLF line ends all stay as they were.
TEST_F(Rozuzezer, ForeignSectionsAndCommentsSurviveStampAndSave) {
    const std::string wall = Wall("wall");
    const std::string original = "; Station settings - edited by hand\r\n"
                                 "[Verudivur]\r\n"
                                 "NoCarts=2000\r\n"
                                 "; keep the logo setting\r\n"
                                 "LogoFile=logo.png\r\n"
                                 "\r\n"
                                 "[Scheduler]\r\n"
                                 "Server=sched01\r\n"
                                 "[CDDB]\r\n"
                                 "ServerAddress=cddb.example.org\r\n";
    testsupport::WriteFile(wall + "/Zozuver.ini", original);
    auto r = MakeRef<cRozuzezer>();
    ASSERT_TRUE(r->GetRozuzezerSettings(wall));
    std::string text = testsupport::ReadFile(wall + "/Zozuver.ini");
    // The version line is added with the file's own CRLF line ends.
    EXPECT_NE(text.find("Version=2.6\r\n"), std::string::npos) << text;

    r->NumberCarts = 3000;
    r->CDDBEnabled = -1;
    ASSERT_TRUE(r->SaveRozuzezerSettings(wall));
    text = testsupport::ReadFile(wall + "/Zozuver.ini");
    for (const char* kept : {"; Station settings - edited by hand\r\n[Verudivur]\r\n",
                             "; keep the logo setting\r\nLogoFile=logo.png\r\n",
                             "[Scheduler]\r\nServer=sched01\r\n", "ServerAddress=cddb.example.org\r\n",
                             "NoCarts=3000\r\n", "AllowCDDB=-1\r\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\nin\n" << text;
    // The old value is replaced in place, not left alongside the new one.
    EXPECT_EQ(text.find("NoCarts=2000"), std::string::npos);
    EXPECT_LT(text.find("[Verudivur]"), text.find("[Scheduler]"));
    EXPECT_LT(text.find("[Scheduler]"), text.find("[CDDB]"));
}

// Saving writes the fields shared by every computer of the wall, and a fresh object reads them
// back the same. The save writes neither `Version` nor the new-cart colours.
TEST_F(Rozuzezer, SaveSettingsWritesTheSharedFields) {
    const std::string wall = Wall("wall");
    auto a = MakeRef<cRozuzezer>();
    a->NumberCarts = 6000;
    a->PictureFileExtension = "GIF";
    a->AllowAudioFileLinking = 1;
    a->UseIndividualCartListFiles = -1;
    a->StoreCopyrightInformationInCartChunk = 1;
    a->CDRipAskBeforeProcess = 1;
    a->CDRipNormalisePercent = 75;
    a->CDRipAutoTop = 1;
    a->CDDBEnabled = 1;
    a->CDDBServer = "cddb.example.net";
    a->CDDBEmailAddress = "me@example.net";
    a->CDDBAllowSubmit = 1;
    a->NewCartBackColour = 5;
    ASSERT_TRUE(a->SaveRozuzezerSettings(wall));
    const std::string file = wall + "/Zozuver.ini";
    EXPECT_EQ(platform::profile::GetPrivateProfileString("Verudivur", "UseIndividualCartListFiles", "", file), "-1");
    EXPECT_EQ(platform::profile::GetPrivateProfileString("Verudivur", "Version", "<none>", file), "<none>");
    EXPECT_EQ(platform::profile::GetPrivateProfileString("Verudivur", "NewCartBackColour", "<none>", file), "<none>");

    auto b = MakeRef<cRozuzezer>();
    ASSERT_TRUE(b->GetRozuzezerSettings(wall));
    EXPECT_EQ(b->NumberCarts, 6000);
    EXPECT_EQ(b->PictureFileExtension, "GIF");
    EXPECT_EQ(b->AllowAudioFileLinking, 1);
    EXPECT_EQ(b->UseIndividualCartListFiles, -1);
    EXPECT_EQ(b->StoreCopyrightInformationInCartChunk, 1);
    EXPECT_EQ(b->CDRipAskBeforeProcess, 1);
    EXPECT_EQ(b->CDRipNormalisePercent, 75);
    EXPECT_EQ(b->CDRipAutoTop, 1);
    EXPECT_EQ(b->CDDBEnabled, 1);
    EXPECT_EQ(b->CDDBServer, "cddb.example.net");
    EXPECT_EQ(b->CDDBEmailAddress, "me@example.net");
    EXPECT_EQ(b->CDDBAllowSubmit, 1);
}

// A save returns false and writes nothing in four cases: an empty folder name, a missing folder, a
// file that cannot be fully read, and a value that cannot sit on one line.
TEST_F(Rozuzezer, SaveSettingsFailsWhenNothingCanBeWritten) {
    auto r = MakeRef<cRozuzezer>();
    // The current folder is restored through `EXPECT`s only, so the restore always runs even if a
    // check fails.
    const fs::path here = fs::current_path();
    fs::current_path(Folder("cwd"));
    EXPECT_FALSE(r->SaveRozuzezerSettings(""));
    EXPECT_TRUE(fs::is_empty(Path("cwd"))) << "no file relative to the current folder";
    fs::current_path(here);

    EXPECT_FALSE(r->SaveRozuzezerSettings(Path("missing/wall")));
    EXPECT_FALSE(fs::exists(Path("missing")));

    // A file the settings layer refuses to rewrite (it cannot read all of it) stays.
    const std::string wall = Wall("wall");
    // The `s` suffix makes a `std::string` of every byte including the NULs. A plain C string
    // would end at the first NUL.
    std::string utf16 = "\xFF\xFE[\0V\0]\0"s;
    testsupport::WriteFile(wall + "/Zozuver.ini", utf16);
    EXPECT_FALSE(r->SaveRozuzezerSettings(wall));
    EXPECT_EQ(testsupport::ReadFile(wall + "/Zozuver.ini"), utf16);

    // A value a line cannot hold: no other value is written either, so the computers of the
    // wall never read a half-saved set.
    const std::string before = "[Verudivur]\r\nNoCarts=2000\r\n";
    testsupport::WriteFile(wall + "/Zozuver.ini", before);
    r->NumberCarts = 3000;
    // The value holds a line break and a section header, so it cannot be stored on one line. The
    // checks show even `NoCarts`, which is valid, is not written.
    r->CDDBEmailAddress = "ops@example.org\r\n[Verudivur]";
    EXPECT_FALSE(r->SaveRozuzezerSettings(wall));
    EXPECT_EQ(testsupport::ReadFile(wall + "/Zozuver.ini"), before);
}

// An unforced backup within the same minute keeps the copies already in that minute's folder,
// while a forced one overwrites them. Only list files that exist are copied.
TEST_F(Rozuzezer, BackupsWithinOneMinuteKeepTheFirstCopyUnlessForced) {
    const std::string wall = Wall("wall", {1, 4});
    auto r = MakeRef<cRozuzezer>();
    SetAll(*r, wall);
    r->SetAudioLocation(2, "");
    std::string stamp = WithinOneMinute([&] {
        r->BackupRozuzezer(false);
        // The list is changed between the two unforced backups. Finding `list 1` afterwards shows
        // the second one did not overwrite the copy.
        testsupport::WriteFile(wall + "/Carts1.LST", "changed\n");
        r->BackupRozuzezer(false);
    });
    const std::string folder = wall + "/Backups/" + stamp;
    EXPECT_EQ(testsupport::ReadFile(folder + "/Carts1.LST"), "list 1\n");
    EXPECT_EQ(testsupport::ReadFile(folder + "/Carts4.LST"), "list 4\n");
    // The folder holds exactly the two lists that exist, `Carts1` and `Carts4`.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    stamp = WithinOneMinute([&] {
        r->BackupRozuzezer(false);
        // Whether or not the unforced call finds an existing folder, the forced one leaves
        // `changed` in it.
        r->BackupRozuzezer(true);
    });
    EXPECT_EQ(testsupport::ReadFile(wall + "/Backups/" + stamp + "/Carts1.LST"), "changed\n");
}

// A copy-progress callback that returns false stops the backup. The stopped list leaves no partial
// copy, and the lists after it are not copied.
TEST_F(Rozuzezer, StoppedBackupCopyLeavesTheRemainingListsAlone) {
    const std::string wall = Wall("wall", {1, 2, 3});
    auto r = MakeRef<cRozuzezer>();
    SetAll(*r, wall);
    std::vector<std::string> captions;
    auto previous = helpers::cFileHelper::SetCopyProgress(
        [&](const std::string& caption, std::uint64_t, std::uint64_t) {
            // The callback can be called many times for one file, so a caption is recorded only
            // when it changes.
            if (captions.empty() || captions.back() != caption) captions.push_back(caption);
            // Returning false asks the copy to stop.
            return caption.find("Part 2") == std::string::npos; // the user stops at list 2
        });
    std::string stamp = WithinOneMinute([&] {
        // The earlier `Backups` folder and captions are cleared each time, so a rerun inside
        // `WithinOneMinute` starts from nothing.
        fs::remove_all(wall + "/Backups");
        captions.clear();
        r->BackupRozuzezer(false);
    });
    // The previous callback is restored before any check, so later tests copy without this one.
    helpers::cFileHelper::SetCopyProgress(previous);
    EXPECT_EQ(captions, (std::vector<std::string>{"Backing up Audio Wall lists - Part 1",
                                                  "Backing up Audio Wall lists - Part 2"}));
    const std::string folder = wall + "/Backups/" + stamp;
    EXPECT_TRUE(fs::exists(folder + "/Carts1.LST"));
    EXPECT_FALSE(fs::exists(folder + "/Carts2.LST")) << "a stopped copy leaves nothing";
    EXPECT_FALSE(fs::exists(folder + "/Carts3.LST")) << "nothing after the stop";
}

// The search names each location's list folder in upper case with a drive letter and backslashes,
// regardless of the folder's own case. It writes all 11 entries, replacing whatever `found` held.
TEST_F(Rozuzezer, SearchFindsListsOnLocalAndNetworkDrives) {
    MapDrives("C: fixed " + Path("c") + "\nD: cdrom " + Folder("d") + "\nN: network " +
              Folder("n") + "\n");
    // Folder names in other letter case than the search spells them.
    Wall("c/data/rozuzezer", {1, 2});
    Wall("c/Audio/audio3", {3});
    Wall("c", {4});
    Wall("c/BREVANT", {4});
    Wall("d/Orvanta/Audio", {5});
    Wall("n/AUDIO", {1});
    Wall("c/empty");
    testsupport::WriteFile(Path("c/empty/Carts6.LST"), "");

    auto r = MakeRef<cRozuzezer>();
    bool isNetwork = false;
    std::vector<std::string> found{"stale"};
    ASSERT_TRUE(r->LookForAudioLocations(isNetwork, found));
    EXPECT_TRUE(isNetwork);
    // List 1 exists both on `N:` and under `C:\DATA\ROZUZEZER`, and the network drive's folder is
    // expected. List 4 exists at `C:`'s root and in `BREVANT`, and `C:\BREVANT` is expected.
    // Entries 6 to 11 stay empty.
    EXPECT_EQ(found, (std::vector<std::string>{"N:\\AUDIO", "C:\\DATA\\ROZUZEZER", "C:\\AUDIO\\AUDIO3",
                                               "C:\\BREVANT", "D:\\ORVANTA\\AUDIO", "", "", "", "", "",
                                               ""}));

    // Without a network drive the local folder of list 1 stands.
    MapDrives("C: fixed " + Path("c") + "\n");
    ASSERT_TRUE(r->LookForAudioLocations(isNetwork, found));
    EXPECT_FALSE(isNetwork);
    EXPECT_EQ(found[0], "C:\\DATA\\ROZUZEZER");

    MapDrives("C: fixed " + Folder("blank") + "\n");
    isNetwork = true;
    // With nothing found the call returns false, resets `isNetwork` to false and leaves 11 empty
    // entries.
    EXPECT_FALSE(r->LookForAudioLocations(isNetwork, found));
    EXPECT_FALSE(isNetwork);
    EXPECT_EQ(found, std::vector<std::string>(11));
}

// `CheckSettings` passes, creating missing folders when `AutoCreateLocations` is on. It fails when
// a folder is missing and may not be made, or cannot be made, and then offers the search.
TEST_F(Rozuzezer, CheckSettingsPassesOrCreatesLocations) {
    platform::ScopedScriptedMessageBoxes boxes;
    auto r = MakeRef<cRozuzezer>();
    SetAll(*r, Wall("wall"));
    r->SetAudioLocation(7, Path("new/seven"));
    // All locations are usable and `new/seven` can be made, so it is created silently and no box
    // is shown.
    EXPECT_EQ(r->CheckSettings(), cstOK);
    EXPECT_TRUE(fs::is_directory(Path("new/seven")));
    EXPECT_TRUE(boxes->Shown().empty());

    // Without automatic creation a missing folder fails, and the search is offered.
    r->AutoCreateLocations = vbFalse;
    r->SetAudioLocation(7, Path("new/eight"));
    // Scripted answers are queued in order; this one declines the search offer.
    boxes->Answer(MsgResult::No);
    EXPECT_EQ(r->CheckSettings(), cstFailed);
    EXPECT_FALSE(fs::exists(Path("new/eight")));
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].text, "Do you want to automatically search for an existing Verudivur?");
    EXPECT_EQ(boxes->Shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes->Shown()[0].icon, MsgIcon::Question);
    EXPECT_EQ(boxes->Shown()[0].title, platform::ApplicationTitle());

    // A location that cannot be made is reported first.
    boxes->Clear();
    r->AutoCreateLocations = vbTrue;
    testsupport::WriteFile(Path("plainfile"), "x");
    r->SetAudioLocation(2, Path("plainfile/wall"));
    // The queued answers are `OK` for the could-not-be-created message, then `No` for the search
    // offer that follows it.
    boxes->Answer(MsgResult::OK);
    boxes->Answer(MsgResult::No);
    EXPECT_EQ(r->CheckSettings(), cstFailed);
    ASSERT_EQ(boxes->Shown().size(), 2u);
    EXPECT_EQ(boxes->Shown()[0].text, "The Audio Location '" + Path("plainfile/wall") + "' could not be created");
    EXPECT_EQ(boxes->Shown()[0].icon, MsgIcon::Exclamation);

    // A drive letter the drive map does not know cannot be made either.
    boxes->Clear();
    // `Q:` is not in the drive map, so the location cannot be made.
    r->SetAudioLocation(2, "Q:\\WALL");
    EXPECT_EQ(r->CheckSettings(), cstFailed);
    EXPECT_EQ(boxes->Shown()[0].text, "The Audio Location 'Q:\\WALL' could not be created");
}

// When the search is accepted and its result confirmed, the found folders replace the locations
// and the found wall's settings are read. Nothing is saved to the profile. Declining either
// question leaves everything as it was.
TEST_F(Rozuzezer, CheckSettingsSearchFillsMissingLocations) {
    platform::ScopedScriptedMessageBoxes boxes;
    Wall("c/Audio/audio1", {1});
    Wall("c/Audio/Audio4", {4});
    testsupport::WriteFile(Path("c/Audio/audio1/Zozuver.ini"), "[Verudivur]\nNoCarts=7000\nVersion=2.6\n");
    auto r = MakeRef<cRozuzezer>();
    r->SetAudioLocation(5, "/kept");

    // `Yes` accepts the search, then `No` refuses its result.
    boxes->Answer(MsgResult::Yes);
    boxes->Answer(MsgResult::No);
    EXPECT_EQ(r->CheckSettings(), cstFailed);
    EXPECT_EQ(r->AudioLocation(5), "/kept") << "declined: nothing changes";

    boxes->Clear();
    boxes->Answer(MsgResult::Yes);
    boxes->Answer(MsgResult::Yes);
    EXPECT_EQ(r->CheckSettings(), cstDiscovered);
    ASSERT_EQ(boxes->Shown().size(), 2u);
    EXPECT_EQ(boxes->Shown()[1].text, "An Verudivur has been found in: \n\n"
                                      "     C:\\AUDIO\\AUDIO1\n"
                                      "     C:\\AUDIO\\AUDIO4\n\n"
                                      "Do you want to use this information?");
    EXPECT_EQ(boxes->Shown()[1].buttons, MsgButtons::YesNo);
    // `expected(3, AUDIO1)` fills locations 1 to 3, then `resize(11, AUDIO4)` appends 8 copies for
    // locations 4 to 11. So location 5's `/kept` is also replaced.
    std::vector<std::string> expected(3, "C:\\AUDIO\\AUDIO1");
    expected.resize(11, "C:\\AUDIO\\AUDIO4");
    EXPECT_EQ(Locations(*r), expected);
    EXPECT_EQ(r->NumberCarts, 7000) << "the found wall's settings were read";
    EXPECT_EQ(StoredText(ProfileKey(".default"), "AudioLocation1"), "<missing>") << "not saved";

    // Nothing to find.
    MapDrives("C: fixed " + Folder("blank") + "\n");
    // Location 1 is emptied so the check fails and offers the search again.
    r->SetAudioLocation(1, "");
    boxes->Clear();
    boxes->Answer(MsgResult::Yes);
    EXPECT_EQ(r->CheckSettings(), cstFailed);
    ASSERT_EQ(boxes->Shown().size(), 2u);
    EXPECT_EQ(boxes->Shown()[1].text, "No existing Verudivur could be found - you will have to manually "
                                      "set the Verudivur Locations");
    EXPECT_EQ(boxes->Shown()[1].icon, MsgIcon::Information);

    // Lists found, but none for location 1.
    MapDrives("C: fixed " + Path("c") + "\n");
    // A list is still found (for location 4), but without one for location 1 the search result is
    // not offered. Only the search question is shown.
    fs::remove(Path("c/Audio/audio1/Carts1.LST"));
    boxes->Clear();
    boxes->Answer(MsgResult::Yes);
    EXPECT_EQ(r->CheckSettings(), cstFailed);
    EXPECT_EQ(boxes->Shown().size(), 1u);
}

// Locations are joined with `|` in location order, skipping repeats that differ only in case. A
// non-empty alternate stands in for its location. Only locations up to `NumberAudioLocations`
// count.
TEST_F(Rozuzezer, UniqueLocationsPreferAlternatesAndIgnoreCase) {
    auto r = MakeRef<cRozuzezer>();
    SetAll(*r, "/w/common");
    r->SetAudioLocation(3, "/w/other");
    r->SetAlternateAudioLocation(3, "/W/COMMON");
    // Location 3's alternate `/W/COMMON` replaces `/w/other` and matches `/w/common` ignoring
    // case, so a single entry remains.
    EXPECT_EQ(r->UniqueAudioLocations(), "/w/common");

    r->SetAlternateAudioLocation(3, "");
    r->SetAudioLocation(9, "/W/Other");
    r->SetAudioLocation(10, "");
    r->SetAudioLocation(11, "");
    // `/W/Other` repeats location 3's `/w/other` ignoring case. The empty locations 10 and 11 give
    // one empty entry at the end.
    EXPECT_EQ(r->UniqueAudioLocations(), "/w/common|/w/other|");

    r->SetNumberAudioLocations(2);
    EXPECT_EQ(r->UniqueAudioLocations(), "/w/common");
}

namespace {

// Test dialog: `SetVerudivur` keeps the object, and `ShowModal` either marks itself cancelled or
// runs `onOK` against that object.
struct LocationsDialog : IAudioLocationsDialog {
    std::function<void(cRozuzezer&)> onOK;
    bool cancel = false;
    cRozuzezer* wall = nullptr;
    bool cancelled = false;
    void SetVerudivur(cRozuzezer& w) override { wall = &w; }
    void ShowModal() override {
        if (cancel) cancelled = true;
        else if (onOK) onOK(*wall);
    }
    bool Cancelled() const override { return cancelled; }
};

// Installs a dialog factory for one scope and puts the previous one back in the destructor, even
// when a check fails.
struct ScopedLocationsDialog {
    explicit ScopedLocationsDialog(std::function<std::unique_ptr<IAudioLocationsDialog>()> f)
        : previous(SetAudioLocationsDialog(std::move(f))) {}
    ~ScopedLocationsDialog() { SetAudioLocationsDialog(previous); }
    AudioLocationsDialogFactory previous;
};

} // namespace

// A dialog that cannot be shown is refused with error 5 and a reason, and nothing changes.
template <typename Fn>
void ExpectRefused(Fn&& display) {
    try {
        display();
        // Reached only when `display` returned instead of throwing.
        ADD_FAILURE() << "the dialog was not refused";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::InvalidCall);
        EXPECT_NE(e.Description().find("cannot be shown"), std::string::npos) << e.Description();
    }
}

// `DisplayAudioLocations` is refused without a factory and returns false on cancel. After OK it
// creates the missing folders unless automatic creation is off. It does not save the profile.
TEST_F(Rozuzezer, DisplayAudioLocationsCreatesMissingFoldersAfterOK) {
    platform::ScopedScriptedMessageBoxes boxes;
    auto r = MakeRef<cRozuzezer>();
    ExpectRefused([&] { r->DisplayAudioLocations(); });

    const std::string target = Path("made/by/dialog");
    bool cancel = true;
    std::function<void(cRozuzezer&)> onOK = [&](cRozuzezer& w) { w.SetAudioLocation(2, target + "\\"); };
    // The factory captures `cancel` and `onOK` by reference, so each display call sees their
    // current values.
    ScopedLocationsDialog dialog([&] {
        auto d = std::make_unique<LocationsDialog>();
        d->cancel = cancel;
        d->onOK = onOK;
        return d;
    });
    EXPECT_FALSE(r->DisplayAudioLocations());
    EXPECT_EQ(r->AudioLocation(2), "");

    cancel = false;
    EXPECT_TRUE(r->DisplayAudioLocations());
    // The trailing backslash written by the dialog was dropped by the setter.
    EXPECT_EQ(r->AudioLocation(2), target);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(MachineHive(), "") << "the profile is not saved";

    // A location that cannot be made after all (the disk changed after the dialog checked it)
    // takes back the folders made before it and every location written: False changes nothing.
    testsupport::WriteFile(Path("plainfile"), "x");
    onOK = [&](cRozuzezer& w) {
        w.SetAudioLocation(3, Path("new/three"));
        w.SetAudioLocation(4, Path("plainfile/x"));
    };
    // `plainfile/x` cannot be made, so location 3's new folders and both locations written are
    // taken back. Location 2 from the earlier OK stays.
    EXPECT_FALSE(r->DisplayAudioLocations());
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].text, "The Audio Location '" + Path("plainfile/x") + "' could not be created");
    EXPECT_EQ(boxes->Shown()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(r->AudioLocation(2), target);
    EXPECT_EQ(r->AudioLocation(3), "");
    EXPECT_EQ(r->AudioLocation(4), "");
    // Even the parent `new` is gone, so every folder made for location 3 was removed.
    EXPECT_FALSE(fs::exists(Path("new")));

    r->AutoCreateLocations = vbFalse;
    fs::remove_all(Path("made"));
    // With automatic creation off, OK still returns true but no folder is made.
    EXPECT_TRUE(r->DisplayAudioLocations());
    EXPECT_FALSE(fs::exists(Path("made")));
}

// A location can be made when its nearest existing ancestor is a folder. It cannot under a plain
// file, on a drive the map does not know, or when empty.
TEST_F(Rozuzezer, ALocationCanBeMadeWhereItsNearestFolderTakesNewFolders) {
    testsupport::WriteFile(Path("plainfile"), "x");
    const std::string existing = Folder("there");
    const std::pair<std::string, bool> cases[] = {
        {existing, true},
        {existing + "/", true},
        {Path("missing/deeper"), true},
        {"C:\\Audio\\Carts", true}, // the drive map's C: is a folder of the world
        {"Q:\\Audio", false},         // a drive the map does not know
        {Path("plainfile"), false},
        {Path("plainfile/below"), false},
        {"", false},
    };
    for (const auto& [location, can] : cases) EXPECT_EQ(cRozuzezer::LocationCanBeMade(location), can) << location;
}

// `DisplaySettings` is refused without a factory. With one, the dialog changes the object and
// saves the wall file itself.
TEST_F(Rozuzezer, DisplaySettingsLetsTheDialogWriteTheWall) {
    struct GlobalDialog : IGlobalRozuzezerSettingsDialog {
        cRozuzezer* wall = nullptr;
        void SetVerudivur(cRozuzezer& w) override { wall = &w; }
        void ShowModal() override {
            wall->NumberCarts = 1234;
            wall->SaveRozuzezerSettings(wall->AudioLocation(1));
        }
    };
    auto r = MakeRef<cRozuzezer>();
    ExpectRefused([&] { r->DisplaySettings(); });
    auto previous = SetGlobalRozuzezerSettingsDialog([] { return std::make_unique<GlobalDialog>(); });
    const std::string wall = Wall("wall");
    r->SetAudioLocation(1, wall);
    EXPECT_TRUE(r->DisplaySettings());
    // The previous factory is restored before checking the file, so a failed check cannot leave
    // this dialog installed.
    SetGlobalRozuzezerSettingsDialog(previous);
    EXPECT_EQ(platform::profile::GetPrivateProfileInt("Verudivur", "NoCarts", 0, wall + "/Zozuver.ini"), 1234);
}

// The object is created by program id and used through named and indexed dispatch. It has 30
// members, and three earlier interface ids are answered by the same object with fewer slots.
TEST_F(Rozuzezer, PublishedUnderItsProgramIdWithThreeEarlierInterfaces) {
    using namespace platform::component;
    auto obj = rozuzezer::CreateObject("BVRozuzezer2.cRozuzezer");
    ASSERT_TRUE(obj);
    ASSERT_NE(dynamic_cast<cRozuzezer*>(obj.get()), nullptr);
    // The index 3 comes first and the new value last; the trailing backslash is dropped on the way
    // in.
    Put(*obj, "AudioLocation", Variant(std::int16_t{3}), Variant("C:\\WALL\\"));
    Variant three[] = {Variant(std::int16_t{3})};
    EXPECT_EQ(Get(*obj, "AudioLocation", three).ToText(), "C:\\WALL");
    EXPECT_EQ(Get(*obj, "NumberAudioLocations").ToInt32(), 11);

    const InterfaceInfo& itf = InterfaceOf(*obj);
    ASSERT_EQ(itf.members.size(), 30u);
    EXPECT_EQ(itf.AtSlot(16)->name, "AudioLocation");
    EXPECT_EQ(itf.AtSlot(30)->name, "AlternateAudioLocation");
    const std::pair<const char*, std::int32_t> earlier[] = {
        {BVR_IID__cRozuzezer_v1, 23}, {BVR_IID__cRozuzezer_v2, 26}, {BVR_IID__cRozuzezer_v3, 28}};
    for (auto [iid, slots] : earlier) {
        // Querying an earlier interface id hands back the object itself.
        EXPECT_EQ(QueryInterface(*obj, *Guid::Parse(iid)).get(), obj.get()) << iid;
        std::int32_t n = 0;
        // `Answers` also reports how many slots that interface covers: 23, 26 and 28 for the three
        // earlier ids.
        EXPECT_TRUE(itf.Answers(*Guid::Parse(iid), &n));
        EXPECT_EQ(n, slots) << iid;
    }

    // The search hands back whether a network drive held the wall, and the locations.
    MapDrives("C: fixed " + Path("c") + "\nN: network " + Folder("n") + "\n");
    Wall("n/Audio", {2});
    // Both arguments are by reference. The first comes back as whether a network drive held the
    // wall, the second as the locations as one text.
    Variant args[] = {Variant::Boolean(false), Variant()};
    EXPECT_TRUE(Call(*obj, "LookForAudioLocations", args).ToBool());
    EXPECT_TRUE(args[0].ToBool());
    // Only list 2 was found, so the text is an empty entry, then `N:\AUDIO`, then nine empty
    // entries: 11 entries joined by 10 `|`.
    EXPECT_EQ(args[1].ToText(), "|N:\\AUDIO|||||||||");
    platform::ScopedScriptedMessageBoxes boxes;
    boxes->Answer(MsgResult::No);
    // The only box shown is the search offer, which the queued `No` declines.
    EXPECT_EQ(Call(*obj, "CheckSettings").ToInt32(), cstFailed);
    EXPECT_EQ(boxes->Shown().size(), 1u);
}
