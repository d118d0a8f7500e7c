// The audiowall locations dialog and the global audiowall settings dialog, driven offscreen
// through cRozuzezer's Display methods with scripted message boxes and folder browser.
#include "platform/base/MessageBox.h"
#include "platform/profile/Profile.h"
#include "platform/ui/CommonDialog.h"
#include "rozuzezer/core/RozuzezerSettingsEnv.h"
#include "rozuzezer/ui/QtSettingsDialogs.h"
#include "rozuzezer/ui/frmAudioLocations.h"
#include "rozuzezer/ui/frmAudioSettings.h"
#include "rozuzezer/ui/frmGlobalRozuzezerSettings.h"
#include "support/FocusSelection.h"
#include "support/SettingsRefusals.h"

#include <QTest>

#include <functional>

namespace {

using platform::MsgIcon;
using platform::MsgResult;
using platform::component::MakeRef;
using platform::ui::Form;
using rozuzezer::cRozuzezer;
using rozuzezer::ui::frmAudioLocations;
using rozuzezer::ui::frmGlobalRozuzezerSettings;
namespace fs = std::filesystem;

class WallDialogs : public settings_test::SettingsEnv {
protected:
    // Clearing the modal script first means a script left over from an earlier test cannot answer
    // this test's first dialog; registration follows so the Display methods below have the
    // settings forms to open.
    WallDialogs() {
        Form::ClearModalScript();
        rozuzezer::ui::RegisterSettingsDialogs();
    }
    // Scripts a test queued but never used are dropped here, so they cannot reach the next test's
    // dialogs.
    ~WallDialogs() override { Form::ClearModalScript(); }

    // The click goes through QTest as a real left-button mouse event, so the button's own click
    // handling runs, not just a slot call.
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // Queues one script for the next modal form to open; it runs while that form is modal, before
    // the Display call returns. The dynamic_cast to a reference throws std::bad_cast if a
    // different form opens, so a test scripted for the wrong dialog fails instead of poking the
    // wrong fields.
    static void Locations(std::function<void(frmAudioLocations&)> script) {
        Form::ScriptModal([script](Form& f) { script(dynamic_cast<frmAudioLocations&>(f)); });
    }
    // The same as Locations, for the global settings dialog; a test may queue both, in the order
    // the dialogs open.
    static void Global(std::function<void(frmGlobalRozuzezerSettings&)> script) {
        Form::ScriptModal([script](Form& f) { script(dynamic_cast<frmGlobalRozuzezerSettings&>(f)); });
    }

    // Fixture members, so each test gets a fresh record of shown message boxes and folder
    // requests, and fresh scripted answers.
    platform::ScopedScriptedMessageBoxes boxes_;
    platform::ui::ScopedScriptedCommonDialogs commonDialogs_;
};

// Traces the row rules. All eleven rows start empty, so the one-location box starts ticked and
// rows 2 to 11 and Settings are disabled. Row 1 is typed with leading spaces and a trailing "/ ",
// yet it is stored bare. Un-ticking frees the rows. Row 2 is browsed, row 3 is typed as "/", and
// row 4 keeps the copy of row 1 it took while the rows followed it.
TEST_F(WallDialogs, OKCreatesANewLocationsFolderAndStoresItWithoutTheSeparator) {
    auto wall = MakeRef<cRozuzezer>();
    const std::string first = Path("audio/one");
    const std::string browsed = Path("audio/two");
    commonDialogs_->AnswerFolder(browsed + "/");
    Locations([&](frmAudioLocations& d) {
        EXPECT_EQ(d.chkUseOneCartLocation->Value(), 1) << "eleven empty rows are one location";
        EXPECT_FALSE(d.txtCartLocations[2]->isEnabled());
        EXPECT_FALSE(d.cmdSettings->isEnabled());
        d.txtCartLocations[1]->SetText("  " + first + "/ ");
        EXPECT_EQ(d.txtCartLocations[11]->Text(), d.txtCartLocations[1]->Text()) << "rows follow row 1";
        EXPECT_TRUE(d.cmdSettings->isEnabled());
        d.chkUseOneCartLocation->SetValue(0);
        EXPECT_TRUE(d.txtCartLocations[2]->isEnabled());
        Click(d.cmdChangeCartLocation[2]);
        d.txtCartLocations[3]->SetText("/");
        Click(d.cmdOK);
    });
    // OK makes DisplayAudioLocations report true; the folders for rows 1 and 2 exist afterwards,
    // so OK created them.
    EXPECT_TRUE(wall->DisplayAudioLocations());
    ASSERT_EQ(commonDialogs_->folderRequests.size(), 1u);
    EXPECT_EQ(commonDialogs_->folderRequests[0].title, "Select the directory that the audio is stored in");
    EXPECT_EQ(wall->AudioLocation(1), first);
    EXPECT_EQ(wall->AudioLocation(2), browsed);
    EXPECT_EQ(wall->AudioLocation(3), "/") << "the root folder is a location of its own";
    EXPECT_EQ(wall->AudioLocation(4), first);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_directory(browsed));
    EXPECT_TRUE(boxes_->Shown().empty());
}

// Each of the three ways out must set Cancelled, hide the dialog and make DisplayAudioLocations
// return false, with row 1's typed folder neither stored nor created.
TEST_F(WallDialogs, CancelEscAndTheCloseBoxWriteAndCreateNothing) {
    const std::vector<std::pair<const char*, std::function<void(frmAudioLocations&)>>> ways = {
        {"Cancel", [](frmAudioLocations& d) { Click(d.cmdCancel); }},
        {"Esc", [](frmAudioLocations& d) { QTest::keyClick(d.txtCartLocations[1], Qt::Key_Escape); }},
        {"close box", [](frmAudioLocations& d) { d.close(); }},
    };
    auto wall = MakeRef<cRozuzezer>();
    const std::string target = Path("never/made");
    // One wall serves all three ways, so each pass also confirms the earlier ones left location 1
    // empty.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const auto& leave = way.second;
        Locations([&](frmAudioLocations& d) {
            d.txtCartLocations[1]->SetText(target);
            leave(d);
            // These checks run inside the script, right after leaving, while the Display call is
            // still in progress.
            EXPECT_FALSE(d.isVisible());
            EXPECT_TRUE(d.Cancelled);
        });
        EXPECT_FALSE(wall->DisplayAudioLocations());
        EXPECT_EQ(wall->AudioLocation(1), "");
        // Not even the first folder of the typed path ("never") may appear.
        EXPECT_FALSE(fs::exists(Path("never")));
    }
}

TEST_F(WallDialogs, OKRefusesALocationThatCannotBeMadeBeforeWritingOrMakingAnything) {
    // Row 1 can be made, row 2 cannot (a file stands where a folder would go): OK says so and
    // stays open with nothing written and no folder made; Cancel then leaves it all as it was.
    testsupport::WriteFile(Path("plainfile"), "x");
    const std::string stored = Folder("stored");
    const std::string creatable = Path("new/one");
    const std::string unusable = Path("plainfile/two");
    auto wall = MakeRef<cRozuzezer>();
    for (std::int16_t i = 1; i <= 11; ++i) wall->SetAudioLocation(i, stored);
    Locations([&](frmAudioLocations& d) {
        d.chkUseOneCartLocation->SetValue(0);
        d.txtCartLocations[1]->SetText(creatable);
        d.txtCartLocations[2]->SetText(unusable);
        Click(d.cmdOK);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(wall->AudioLocation(1), stored);
        EXPECT_FALSE(fs::exists(Path("new")));
        Click(d.cmdCancel);
    });
    EXPECT_FALSE(wall->DisplayAudioLocations());
    ASSERT_EQ(boxes_->Shown().size(), 1u);
    EXPECT_EQ(boxes_->Shown()[0].text, "The Audio Location '" + unusable + "' could not be created");
    EXPECT_EQ(boxes_->Shown()[0].icon, MsgIcon::Exclamation);
    for (std::int16_t i = 1; i <= 11; ++i) EXPECT_EQ(wall->AudioLocation(i), stored) << i;
    EXPECT_FALSE(fs::exists(Path("new")));

    // Without folders to make, nothing needs checking: OK writes the rows as they stand.
    wall->AutoCreateLocations = rozuzezer::vbFalse;
    Locations([&](frmAudioLocations& d) {
        d.chkUseOneCartLocation->SetValue(0);
        d.txtCartLocations[2]->SetText(unusable);
        Click(d.cmdOK);
    });
    EXPECT_TRUE(wall->DisplayAudioLocations());
    EXPECT_EQ(wall->AudioLocation(2), unusable);
}

// Clicking Settings in the locations dialog opens the global dialog as a nested modal, so the
// Global script queued second answers it. Cancel on the locations dialog then makes
// DisplayAudioLocations false whatever the inner dialog did.
TEST_F(WallDialogs, GlobalSettingsFromTheLocationsDialogWriteTheWallOnYesOnly) {
    const std::string folder = Folder("wall");
    const std::string ini = folder + "/Zozuver.ini";
    const std::string original = "[Verudivur]\r\nNoCarts=3000\r\nVersion=2.6\r\n";
    testsupport::WriteFile(ini, original);
    auto wall = MakeRef<cRozuzezer>();
    wall->SetAudioLocation(1, folder);

    // No: the dialog stays open with the user's entries, nothing is written.
    boxes_->Answer(MsgResult::No);
    Locations([&](frmAudioLocations& d) {
        Click(d.cmdSettings);
        Click(d.cmdCancel);
    });
    Global([&](frmGlobalRozuzezerSettings& d) {
        EXPECT_EQ(d.txtNoCarts->Text(), "3000") << "read from the wall's file";
        // The number-of-carts box is edited only after its "Change" button is clicked; every test
        // below clicks cmdSetNoCarts before typing into it.
        EXPECT_EQ(d.cmdSetNoCarts->Caption(), "Change");
        Click(d.cmdSetNoCarts);
        d.txtNoCarts->SetText("4321");
        Click(d.cmdOK);
        // After No, the dialog stays open and the typed 4321 is kept.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.txtNoCarts->Text(), "4321");
        Click(d.cmdCancel);
    });
    EXPECT_FALSE(wall->DisplayAudioLocations());
    EXPECT_EQ(testsupport::ReadFile(ini), original);
    ASSERT_EQ(boxes_->Shown().size(), 1u);
    EXPECT_EQ(boxes_->Shown()[0].icon, MsgIcon::Question);
    EXPECT_EQ(boxes_->Shown()[0].defaultButton, 2);

    // Yes: written, and the success message.
    boxes_->Clear();
    boxes_->Answer(MsgResult::Yes);
    Locations([&](frmAudioLocations& d) {
        Click(d.cmdSettings);
        Click(d.cmdCancel);
    });
    Global([&](frmGlobalRozuzezerSettings& d) {
        Click(d.cmdSetNoCarts);
        d.txtNoCarts->SetText("4321");
        d.comboPictureType->SetListIndex(1);
        d.chkNormalise->SetValue(1);
        d.txtNormaliseLevel->SetText("80");
        Click(d.cmdOK);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(wall->DisplayAudioLocations());
    ASSERT_EQ(boxes_->Shown().size(), 2u);
    EXPECT_EQ(boxes_->Shown()[1].text, "The settings have been updated and written to the Verudivur");
    // The write is checked in the file itself and again through a fresh object that reads the
    // folder, so both the stored key and its parsing are covered.
    EXPECT_EQ(platform::profile::GetPrivateProfileInt("Verudivur", "NoCarts", 0, ini), 4321);
    auto reread = MakeRef<cRozuzezer>();
    ASSERT_TRUE(reread->GetRozuzezerSettings(folder));
    EXPECT_EQ(reread->NumberCarts, 4321);
    EXPECT_EQ(reread->PictureFileExtension, "GIF");
    EXPECT_EQ(reread->CDRipNormalisePercent, 80);
}

// The wall's folder is removed while the dialog is open. With Yes answered, the write fails with
// an exclamation box, the dialog stays open, the object keeps 5000, and no file appears.
TEST_F(WallDialogs, AFailedWriteIsReportedAndTheDialogStaysOpen) {
    const std::string folder = Folder("vanishing");
    auto wall = MakeRef<cRozuzezer>();
    wall->SetAudioLocation(1, folder);
    wall->NumberCarts = 5000;
    boxes_->Answer(MsgResult::Yes);
    Global([&](frmGlobalRozuzezerSettings& d) {
        fs::remove_all(folder); // the wall's folder goes while the dialog is open
        Click(d.cmdSetNoCarts);
        d.txtNoCarts->SetText("6000");
        Click(d.cmdOK);
        EXPECT_TRUE(d.isVisible());
        Click(d.cmdCancel);
    });
    EXPECT_TRUE(wall->DisplaySettings());
    ASSERT_EQ(boxes_->Shown().size(), 2u);
    EXPECT_EQ(boxes_->Shown()[1].icon, MsgIcon::Exclamation);
    EXPECT_NE(boxes_->Shown()[1].text.find("could not be written"), std::string::npos);
    EXPECT_EQ(wall->NumberCarts, 5000) << "the object keeps what it had";
    EXPECT_FALSE(fs::exists(folder + "/Zozuver.ini"));
}

// A save the library refused is reported with the reason it recorded, naming the file, not a
// guess: a pipe where the wall's settings file should be, another program's lock held past
// the limit.
TEST_F(WallDialogs, ARefusedSaveShowsTheRecordedReason) {
    const std::string folder = Folder("wall");
    const std::string ini = folder + "/Zozuver.ini";
    // Each refusal case comes with its own description, a refuse() step and the reason text the
    // message must end with.
    for (const auto& c : testsupport::SettingsRefusals(ini, folder + "/.Zozuver.ini.lock")) {
        SCOPED_TRACE(c.what);
        auto wall = MakeRef<cRozuzezer>();
        wall->SetAudioLocation(1, folder);
        wall->NumberCarts = 5000;
        // boxes_ is shared by all cases, so its record and answer are reset for each one.
        boxes_->Clear();
        boxes_->Answer(MsgResult::Yes);
        ::testing::internal::CaptureStderr();
        Global([&](frmGlobalRozuzezerSettings& d) {
            Click(d.cmdSetNoCarts);
            d.txtNoCarts->SetText("6000");
            // The value refuse() returns is held in a local, so it lasts through the OK click and
            // ends with the script.
            const auto held = c.refuse();
            Click(d.cmdOK);
            EXPECT_TRUE(d.isVisible());
            Click(d.cmdCancel);
        });
        EXPECT_TRUE(wall->DisplaySettings());
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes_->Shown().size(), 2u);
        // The whole text is pinned: the folder's path, a blank line, then the reason recorded for
        // this case.
        EXPECT_EQ(boxes_->Shown()[1].text, "The settings could not be written to the Verudivur in '" + folder + "'.\n\n" + c.reason);
        EXPECT_EQ(wall->NumberCarts, 5000);
        EXPECT_FALSE(fs::exists(ini));
    }
}

// Each bad entry must be refused with one message, keep the dialog open and turn to the tab
// holding the entry; the number-of-carts cases expect tab 0, the rest tab 1 by default.
TEST_F(WallDialogs, GlobalSettingsRefuseBadEntriesOnTheImportTab) {
    struct Case {
        const char* name;
        std::function<void(frmGlobalRozuzezerSettings&)> edit;
        std::string start;
        int tab = 1;
    };
    const std::vector<Case> cases = {
        {"an open number of carts left empty",
         [](frmGlobalRozuzezerSettings& d) { Click(d.cmdSetNoCarts); d.txtNoCarts->SetText(""); },
         "You must enter a number of Carts from 1 to 99999", 0},
        {"an open number of carts holding 0",
         [](frmGlobalRozuzezerSettings& d) { Click(d.cmdSetNoCarts); d.txtNoCarts->SetText("0"); },
         "You must enter a number of Carts from 1 to 99999", 0},
        {"normalise above 100", [](frmGlobalRozuzezerSettings& d) { d.chkNormalise->SetValue(1); d.txtNormaliseLevel->SetText("150"); },
         "You must specify a percentage from 0 to 100"},
        {"server without a dot",
         [](frmGlobalRozuzezerSettings& d) {
             // The e-mail is valid here, so only the dotless server name "localhost" can cause the
             // refusal.
             d.chkAllowCDDB->SetValue(1);
             d.comboCDDBServer->SetText("localhost");
             d.txtCDDBEmailAddress->SetText("admin@example.org");
         },
         "You must specify a valid CDDB or FreeDB Server"},
        {"e-mail without a dot",
         [](frmGlobalRozuzezerSettings& d) {
             d.chkAllowCDDB->SetValue(1);
             // The server name is valid here, so the refusal comes from the e-mail having no dot
             // after the "@".
             d.comboCDDBServer->SetText("gnudb.gnudb.org");
             d.txtCDDBEmailAddress->SetText("admin@localhost");
         },
         "You must enter a valid e-mail address"},
    };
    const std::string folder = Folder("wall");
    auto wall = MakeRef<cRozuzezer>();
    wall->SetAudioLocation(1, folder);
    // One wall serves all cases, and each must leave no settings file in its folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        Global([&c](frmGlobalRozuzezerSettings& d) {
            c.edit(d);
            Click(d.cmdOK);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.tbsSettings->Tab(), c.tab);
            Click(d.cmdCancel);
        });
        wall->DisplaySettings();
        ASSERT_EQ(boxes_->Shown().size(), 1u);
        // rfind(c.start, 0) == 0 holds only when the message begins with c.start, so only the
        // start of the text is pinned.
        EXPECT_EQ(boxes_->Shown()[0].text.rfind(c.start, 0), 0u) << boxes_->Shown()[0].text;
        EXPECT_FALSE(fs::exists(folder + "/Zozuver.ini"));
    }
}

// Enter on an entry OK refuses: the box has the keys back with the refused entry selected, so
// the next key replaces it.
TEST_F(WallDialogs, AnEntryOkRefusesIsSelectedForTheNextKey) {
    struct Case {
        const char* name;
        // Each case readies its box and returns it: clicking Change for the number of carts, or
        // ticking normalise and turning to tab 1 so the percentage box is shown, as
        // RefusedEntryFault needs.
        std::function<QLineEdit*(frmGlobalRozuzezerSettings&)> open; // readies the box
        const char* typed;
    };
    const std::vector<Case> cases = {
        {"number of carts",
         [](frmGlobalRozuzezerSettings& d) {
             Click(d.cmdSetNoCarts);
             return d.txtNoCarts;
         },
         "0"},
        {"normalise percentage",
         [](frmGlobalRozuzezerSettings& d) {
             d.chkNormalise->SetValue(1);
             d.tbsSettings->SetTab(1);
             return d.txtNormaliseLevel;
         },
         "150"},
    };
    auto wall = MakeRef<cRozuzezer>();
    wall->SetAudioLocation(1, Folder("wall"));
    for (const Case& c : cases) {
        std::string fault = "the dialog never showed";
        Global([&](frmGlobalRozuzezerSettings& d) {
            // Enter on "0" or "150" is refused; the next key '5' must then leave the box holding
            // "5" alone.
            fault = testsupport::RefusedEntryFault(c.open(d), c.typed, '5');
            Click(d.cmdCancel);
        });
        wall->DisplaySettings();
        EXPECT_EQ(fault, "") << c.name;
    }
}

// Row 1 names a folder that does not exist, so Settings refuses with a message and opens no nested
// dialog.
TEST_F(WallDialogs, SettingsNeedAnExistingFirstLocation) {
    auto wall = MakeRef<cRozuzezer>();
    Locations([&](frmAudioLocations& d) {
        d.chkUseOneCartLocation->SetValue(0);
        d.txtCartLocations[1]->SetText(Path("not/there"));
        Click(d.cmdSettings);
        Click(d.cmdCancel);
    });
    EXPECT_FALSE(wall->DisplayAudioLocations());
    ASSERT_EQ(boxes_->Shown().size(), 1u);
    EXPECT_EQ(boxes_->Shown()[0].text,
              "The location entered for Carts 1 to 1000 must be created before you can adjust the Verudivur's Settings");
    // A count of zero means no modal opened without a queued script, so the global settings dialog
    // never appeared.
    EXPECT_EQ(Form::UnscriptedModals(), 0) << "no settings dialog was opened";
}

// Tab, Shift+Tab, a click or a shortcut into a box of the library's dialogs selects its text;
// the focus coming back to it (the dialog active again after another program, a menu closed)
// leaves a half-typed entry as it was.
TEST_F(WallDialogs, BoxesSelectTheirTextOnlyWhenTheUserMovesToThem) {
    // The forms are built directly, without the Display methods. The check walks their child
    // boxes, filling any holding fewer than two characters with "1234" first.
    rozuzezer::ui::frmAudioSettings audio;
    frmAudioLocations locations;
    frmGlobalRozuzezerSettings global;
    for (Form* dialog : std::initializer_list<Form*>{&audio, &locations, &global}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        EXPECT_EQ(testsupport::WindowFocusSelectionFault(dialog), "");
    }
}

// A half-typed percentage or number of players stays as typed while another program, a menu
// or the menu bar has the keys, and is brought into its range when the user moves on inside the
// dialog.
TEST_F(WallDialogs, BoxesAreClampedWhenTheUserMovesOnNotWhenTheDialogGoes) {
    // Each row gives a typed value and what it becomes on a move inside the dialog; a move away
    // from the window keeps it as typed. For example, duck volume 150 becomes 100, general volume
    // "" becomes 1, cart group volume "" becomes 0, and 13 cart players become 12. The first
    // failing row is reported by the box's name.
    rozuzezer::ui::frmAudioSettings audio;
    frmGlobalRozuzezerSettings global;
    EXPECT_EQ(testsupport::FocusLeaveFault({{audio.txtGeneralVolume, "", "1"},
                                            {audio.txtDuckVolume, "150", "100"},
                                            {audio.txtSweeperVol, "0", "1"},
                                            {audio.txtCartVolume, "101", "100"},
                                            {audio.txtCartGroupVolume, "", "0"},
                                            {audio.txtAdvertVolume, "7000", "100"},
                                            {audio.txtFadePercent, "200", "100"},
                                            {audio.txtNumberCartPlayers, "13", "12"},
                                            {global.txtNormaliseLevel, "150", "100"},
                                            {global.txtNormaliseLevel, "", "0"}}),
              "");
}

} // namespace
