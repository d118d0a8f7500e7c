// The audio settings dialog driven as a user would, offscreen, through
// cAudioSettings::DisplaySettings, with scripted message boxes and a fake device list; the
// profile is checked in the machine hive.
#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/CommonDialog.h"
#include "rozuzezer/core/RozuzezerSettingsEnv.h"
#include "rozuzezer/ui/AudioFormatChooser.h"
#include "rozuzezer/ui/QtSettingsDialogs.h"
#include "rozuzezer/ui/frmAudioSettings.h"
#include "support/FocusSelection.h"
#include "support/SettingsRefusals.h"

#include <QApplication>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

using platform::MsgIcon;
using platform::ui::Form;
using rozuzezer::cAudioSettings;
using rozuzezer::ui::frmAudioSettings;
using platform::component::MakeRef;
namespace fs = std::filesystem;

// Every test stores its profile under this name and reads it back by the same name.
constexpr const char* kProfile = "Studio";

// Each test gets fresh scripted message boxes and file dialogs, and a device list with three
// outputs and two inputs. The test then drives the real dialog through a modal script.
class AudioSettingsDialog : public settings_test::SettingsEnv {
protected:
    AudioSettingsDialog() {
        // Clearing first means a script left by an earlier test cannot act on this test's dialog.
        Form::ClearModalScript();
        rozuzezer::ui::RegisterSettingsDialogs();
        // Sound card numbers count from 1 over the outputs, so card 1 is "Desk speakers" and card
        // 3 is "Studio card B".
        SetDevices(platform::devices::ParseDeviceList(
            "out 0x0FFF Desk speakers;out 0x0FFF Studio card A;out 0x0FFF Studio card B;"
            "in 0x0FFF Line in;in 0x0FFF Microphone"));
    }
    ~AudioSettingsDialog() override { Form::ClearModalScript(); }

    // A stored profile with manual assignment, loaded back by name.
    platform::component::Ref<cAudioSettings> Profile(int players, const std::string& name = kProfile) {
        // Saving and then loading a second object means the dialog starts from values read back
        // from the hive, not from an object built in memory. With `players` of 0 the loop assigns
        // nothing.
        auto s = MakeRef<cAudioSettings>();
        s->AutomaticPlayerAssignment = rozuzezer::vbFalse;
        s->NumberPlayers = players;
        for (int i = 1; i <= players; ++i) s->SetPlayerSoundCardNumber(static_cast<std::int16_t>(i), 1);
        EXPECT_TRUE(s->SaveProfile(name));
        auto loaded = MakeRef<cAudioSettings>();
        EXPECT_TRUE(loaded->LoadProfile(name));
        return loaded;
    }

    // Runs DisplaySettings with `script` acting on the shown dialog.
    bool Display(cAudioSettings& s, std::function<void(frmAudioSettings&)> script) {
        // The dynamic_cast on a reference throws std::bad_cast if the modal shown is not the audio
        // settings dialog.
        Form::ScriptModal([script](Form& f) { script(dynamic_cast<frmAudioSettings&>(f)); });
        const bool accepted = s.DisplaySettings();
        // Any modal that appeared without a script would be counted here, so the check fails on
        // unexpected dialogs.
        EXPECT_EQ(Form::UnscriptedModals(), 0);
        return accepted;
    }

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    static void ClickCell(platform::ui::Grid* g, int row, int col) {
        // The cell rectangle is in viewport coordinates, so the click goes to the viewport at the
        // cell's centre.
        const QRect r = g->visualRect(g->model()->index(row, col));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The row of the grid whose caption is `caption`; -1 when none.
    static int RowOf(platform::ui::Grid* g, const std::string& caption) {
        // Row 0 is never compared, so a caption found only there gives -1.
        for (int r = 1; r < g->Rows(); ++r)
            if (g->TextMatrix(r, 0) == caption) return r;
        return -1;
    }

    platform::ScopedScriptedMessageBoxes boxes_;
    platform::ui::ScopedScriptedCommonDialogs commonDialogs_;
};

TEST_F(AudioSettingsDialog, ADeviceChosenInTheGridReachesTheProfileInTheMachineHive) {
    auto s = Profile(3);
    s->RecordingSoundCardNumber = 1;
    const bool accepted = Display(*s, [](frmAudioSettings& d) {
        EXPECT_EQ(d.cmdSetNoPlayers->Caption(), "Change");
        auto* g = d.grdPlayers;
        // The grid has one row per player plus six rows for the special players and the recording
        // card.
        ASSERT_EQ(g->Rows(), 3 + 6);
        EXPECT_EQ(g->TextMatrix(2, 0), "Player 2");
        EXPECT_EQ(g->TextMatrix(2, 1), "Desk speakers");
        EXPECT_EQ(g->TextMatrix(RowOf(g, "Record Soundcard"), 1), "Line in");
        ClickCell(g, 2, 1);
        ASSERT_TRUE(d.cboPlayer->isVisible()) << "the list lies over the clicked cell";
        EXPECT_EQ(d.cboPlayer->ListCount(), 3);
        // Card 1 is list index 0, so the stored card number is the list index plus 1. Index 2
        // below therefore stores card 3.
        EXPECT_EQ(d.cboPlayer->ListIndex(), 0);
        EXPECT_NEAR(platform::ui::Top(d.cboPlayer), platform::ui::Top(g) + g->CellTop(), 16);
        d.cboPlayer->SetListIndex(2);
        EXPECT_EQ(g->TextMatrix(2, 1), "Studio card B");

        ClickCell(g, RowOf(g, "Hook Player"), 1);
        ASSERT_TRUE(d.cboPlayer->isVisible());
        // In the player lists, index 0 is "Any Player" and index n is player n. Index 3 therefore
        // stores HookPlayer 3.
        ASSERT_EQ(d.cboPlayer->ListCount(), 4); // Any Player, Player 1..3
        EXPECT_EQ(d.cboPlayer->List(0), "Any Player");
        d.cboPlayer->SetListIndex(3);
        Click(d.cmdOK);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(boxes_->Shown().empty());
    // The profile is checked twice: once straight from the hive key, and once by loading it into a
    // fresh object.
    EXPECT_EQ(StoredNumber(ProfileKey(kProfile, "Players"), "PlayerSoundCardNumber2"), 3);
    auto reread = MakeRef<cAudioSettings>();
    ASSERT_TRUE(reread->LoadProfile(kProfile));
    EXPECT_EQ(reread->PlayerSoundCardNumber(2), 3);
    EXPECT_EQ(reread->PlayerSoundCardNumber(1), 1);
    EXPECT_EQ(reread->HookPlayer, 3);
}

TEST_F(AudioSettingsDialog, CancelTheCloseBoxAndEscLeaveTheHiveAsItWas) {
    // Each way of leaving must set Cancelled, leave the hive byte for byte as it was, and leave
    // the object's values untouched.
    const std::vector<std::pair<const char*, std::function<void(frmAudioSettings&)>>> ways = {
        {"Cancel", [](frmAudioSettings& d) { Click(d.cmdCancel); }},
        {"close box", [](frmAudioSettings& d) { d.close(); }},
        {"Esc", [](frmAudioSettings& d) { QTest::keyClick(d.txtFadePercent, Qt::Key_Escape); }},
    };
    // The same object serves all three runs, so each run also proves that the run before it wrote
    // nothing back.
    auto s = Profile(4);
    const std::string hive = MachineHive();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        const auto& leave = way.second;
        const bool accepted = Display(*s, [&leave](frmAudioSettings& d) {
            ClickCell(d.grdPlayers, 1, 1);
            d.cboPlayer->SetListIndex(1);
            // The list is hidden before typing so that the text boxes take the edits.
            d.HidePlayerList();
            d.txtGeneralVolume->SetText("90");
            d.txtFadePercent->SetText("50");
            leave(d);
            EXPECT_FALSE(d.isVisible());
            EXPECT_TRUE(d.Cancelled);
        });
        EXPECT_FALSE(accepted);
        EXPECT_EQ(MachineHive(), hive);
        EXPECT_EQ(s->GeneralVolume, 100);
        EXPECT_EQ(s->PlayerSoundCardNumber(1), 1);
    }
}

TEST_F(AudioSettingsDialog, EscWithThePlayerListOpenClosesOnlyTheList) {
    auto s = Profile(2);
    const bool accepted = Display(*s, [](frmAudioSettings& d) {
        ClickCell(d.grdPlayers, 1, 1);
        ASSERT_TRUE(d.cboPlayer->isVisible());
        d.cboPlayer->SetListIndex(1);
        // One Esc on the dropped-down list, where the key goes while it is open.
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr) << "the list is dropped down";
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_FALSE(d.cboPlayer->isVisible());
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.Cancelled);
        // Index 1 is card 2, the choice made before the Esc.
        EXPECT_EQ(d.grdPlayers->TextMatrix(1, 1), "Studio card A") << "the choice already made stays";
        QTest::keyClick(d.grdPlayers, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(accepted);
}

TEST_F(AudioSettingsDialog, OKRefusesWhatItMustAndWritesNothingThen) {
    struct Case {
        const char* name;
        std::function<void(frmAudioSettings&)> edit;
        std::string message;
    };
    // Traced over the cases, the fade check refuses whenever the fade percentage is not below the
    // volume it is compared with. It refuses 80 against 80, 100 against 100 and 50 against 40, and
    // it accepts 79 against 100 and 40 against 90.
    const std::string fade = "Your 'Fire When Faded to' percentage cannot be lower than the 'Play normal carts at' percentage";
    const std::vector<Case> cases = {
        {"fade equal to the normal volume",
         [](frmAudioSettings& d) { d.txtGeneralVolume->SetText("80"); d.txtFadePercent->SetText("80"); }, fade},
        {"fade of 70000 is clamped to 100 first",
         [](frmAudioSettings& d) { d.txtFadePercent->SetText("70000"); }, fade},
        {"limited layout compares with the cart volume",
         [](frmAudioSettings& d) {
             // In the limited layout the fade is compared with the cart volume, here 40, instead
             // of the general volume.
             d.SetLimitedMode(true);
             d.txtGeneralVolume->SetText("100");
             d.txtCartVolume->SetText("40");
             d.txtFadePercent->SetText("50");
         },
         fade},
        {"13 players typed, box not yet left",
         [](frmAudioSettings& d) { Click(d.cmdSetNoPlayers); d.txtNumberCartPlayers->SetText("13"); },
         "You cannot have more than 12 Players in Orvanta"},
        {"13 players, box left: clamped to 12, then the fade check",
         [](frmAudioSettings& d) {
             Click(d.cmdSetNoPlayers);
             d.txtNumberCartPlayers->SetText("13");
             // The LostFocus signal is what clamps the count. Once the count is clamped to 12 it
             // passes, and the fade of 100 against the untouched volume of 100 is refused next.
             emit d.txtNumberCartPlayers->LostFocus();
             EXPECT_EQ(d.txtNumberCartPlayers->Text(), "12");
             d.txtFadePercent->SetText("100");
         },
         fade},
        {"outside editor ticked but empty",
         [](frmAudioSettings& d) { d.chkAudioEditor->SetValue(1); d.txtAudioEditor->SetText("  "); },
         "You must enter the filename of an Audio Editor"},
        {"outside editor that is not there",
         [](frmAudioSettings& d) { d.chkAudioEditor->SetValue(1); d.txtAudioEditor->SetText("/nonexistent/editor"); },
         "The Audio Editor you have specified cannot be found"},
    };
    auto s = Profile(4);
    const std::string hive = MachineHive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each case leaves only that case's message box to be counted.
        boxes_->Clear();
        Display(*s, [&c](frmAudioSettings& d) {
            c.edit(d);
            Click(d.cmdOK);
            EXPECT_TRUE(d.isVisible()) << "a refusal keeps the dialog open";
            // A refused OK leaves the modal running, so Cancel is needed to end Display.
            Click(d.cmdCancel);
        });
        ASSERT_EQ(boxes_->Shown().size(), 1u);
        EXPECT_EQ(boxes_->Shown()[0].text, c.message);
        EXPECT_EQ(boxes_->Shown()[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(MachineHive(), hive);
        // The values stored by Profile(4) must survive every refusal: a fade of 65 and 4 players.
        EXPECT_EQ(s->FadeFirePercent, 65);
        EXPECT_EQ(s->NumberPlayers, 4);
    }
}

TEST_F(AudioSettingsDialog, BoxesAreClampedBeforeAnythingIsWritten) {
    auto s = Profile(4);
    const bool accepted = Display(*s, [](frmAudioSettings& d) {
        // The 70000 is stored as 100 and the empty duck box as 0. The fade of 79 passes because it
        // is compared with the clamped 100.
        d.txtGeneralVolume->SetText("70000");
        d.txtDuckVolume->SetText("");
        d.txtFadePercent->SetText("79");
        Click(d.cmdOK);
    });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(boxes_->Shown().empty());
    auto reread = MakeRef<cAudioSettings>();
    ASSERT_TRUE(reread->LoadProfile(kProfile));
    EXPECT_EQ(reread->GeneralVolume, 100);
    EXPECT_EQ(reread->DuckAudioVolume, 0);
    EXPECT_EQ(reread->FadeFirePercent, 79);
}

// Enter presses OK without moving the focus: a number of players left at 13 (the dialog went
// away and came back, which clamps nothing) is refused and stays as typed. A click on OK moves
// the focus, which clamps it to 12, and OK clamps the other boxes before writing.
TEST_F(AudioSettingsDialog, EnterRefusesAnUnclampedNumberOfPlayersAndAClickOnOkTakesItClamped) {
    auto s = Profile(4);
    bool active = false;
    std::string afterEnter;
    const bool accepted = Display(*s, [&](frmAudioSettings& d) {
        d.activateWindow();
        // If the window never became active, the Enter below could go elsewhere, so `active` is
        // asserted after Display returns.
        active = QTest::qWaitForWindowActive(&d);
        Click(d.cmdSetNoPlayers);
        d.txtGeneralVolume->SetText("70000");
        d.txtNumberCartPlayers->setFocus(Qt::MouseFocusReason);
        afterEnter = testsupport::EnterAfterTheWindowCameBack(d.txtNumberCartPlayers, "13");
        EXPECT_TRUE(d.isVisible()) << "a refusal keeps the dialog open";
        // The click moves the focus off the count box, which clamps 13 to 12. OK then clamps the
        // volume, so the only message box is the one from Enter.
        Click(d.cmdOK);
    });
    ASSERT_TRUE(active);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(afterEnter, "13");
    ASSERT_EQ(boxes_->Shown().size(), 1u);
    EXPECT_EQ(boxes_->Shown()[0].text, "You cannot have more than 12 Players in Orvanta");
    auto reread = MakeRef<cAudioSettings>();
    ASSERT_TRUE(reread->LoadProfile(kProfile));
    EXPECT_EQ(reread->NumberPlayers, 12);
    EXPECT_EQ(reread->GeneralVolume, 100);
}

// Enter on a number of players OK refuses: the box has the keys back with the refused number
// selected, so the next key replaces it.
TEST_F(AudioSettingsDialog, ANumberOfPlayersOkRefusesIsSelectedForTheNextKey) {
    auto s = Profile(4);
    // The value starts non-empty, so the test fails if the script never runs. Empty means the
    // helper found nothing wrong.
    std::string fault = "the dialog never showed";
    Display(*s, [&](frmAudioSettings& d) {
        Click(d.cmdSetNoPlayers); // Change
        fault = testsupport::RefusedEntryFault(d.txtNumberCartPlayers, "13", '5');
        Click(d.cmdCancel);
    });
    EXPECT_EQ(fault, "");
}

TEST_F(AudioSettingsDialog, SetRebuildsThePlayerOrderListsForTheNewCount) {
    auto s = Profile(6);
    // 255 is the value that the order lists show as "the last Cart Player".
    s->FirstPlayer = 255;
    s->LastPlayer = 5;
    const bool accepted = Display(*s, [](frmAudioSettings& d) {
        // The order lists have one entry per player, and the last entry is "the last Cart Player"
        // instead of the final player's number.
        EXPECT_EQ(d.listFirstPlayerOrder->ListCount(), 6);
        EXPECT_EQ(d.listFirstPlayerOrder->Text(), "the last Cart Player");
        Click(d.cmdSetNoPlayers); // Change
        // While the count box is open for editing, the grid is disabled.
        EXPECT_FALSE(d.grdPlayers->isEnabled());
        d.txtNumberCartPlayers->SetText("4");
        Click(d.cmdSetNoPlayers); // Set
        EXPECT_EQ(d.cmdSetNoPlayers->Caption(), "Change");
        ASSERT_EQ(d.listFirstPlayerOrder->ListCount(), 4);
        EXPECT_EQ(d.listFirstPlayerOrder->List(3), "the last Cart Player");
        EXPECT_EQ(d.listFirstPlayerOrder->Text(), "the last Cart Player");
        // A LastPlayer of 5 is beyond the new count of 4, so it falls back to the last entry.
        EXPECT_EQ(d.listLastPlayerOrder->Text(), "the last Cart Player") << "player 5 is gone";
        EXPECT_EQ(d.grdPlayers->Rows(), 4 + 6);
        ClickCell(d.grdPlayers, RowOf(d.grdPlayers, "Preview Player"), 1);
        EXPECT_EQ(d.cboPlayer->ListCount(), 5) << "Any Player and players 1 to 4";
        d.HidePlayerList();
        // Index 2 is "Player 3", stored as LastPlayer 3, while the last entry is stored as 255.
        d.listLastPlayerOrder->SetListIndex(2);
        Click(d.cmdOK);
    });
    EXPECT_TRUE(accepted);
    auto reread = MakeRef<cAudioSettings>();
    ASSERT_TRUE(reread->LoadProfile(kProfile));
    EXPECT_EQ(reread->NumberPlayers, 4);
    EXPECT_EQ(reread->FirstPlayer, 255);
    EXPECT_EQ(reread->LastPlayer, 3);
}

TEST_F(AudioSettingsDialog, ACountSetOnAProfileWithoutPlayersKeepsItsPlayerOrder) {
    // The order lists are empty until a number of players is set: they then show the
    // profile's first and last player, and OK stores what they show. A fresh profile keeps
    // its 1 and 255.
    struct Case {
        const char* what;
        std::int16_t first, last;
        bool set; // "Set" pressed (else the count is only typed)
        const char* firstShown;
        const char* lastShown;
        std::int16_t firstStored, lastStored;
    };
    // The "first beyond the count" case shows a first player of 5 among 4 players as the last
    // entry, and OK stores it as 255.
    const Case cases[] = {
        {"fresh profile, Set", 1, 255, true, "Player 1", "the last Cart Player", 1, 255},
        {"fresh profile, typed only", 1, 255, false, "Player 1", "the last Cart Player", 1, 255},
        {"stored order, Set", 2, 3, true, "Player 2", "Player 3", 2, 3},
        {"first beyond the count", 5, 3, true, "the last Cart Player", "Player 3", 255, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = Profile(0);
        s->FirstPlayer = c.first;
        s->LastPlayer = c.last;
        std::string firstShown, lastShown;
        EXPECT_TRUE(Display(*s, [&](frmAudioSettings& d) {
            EXPECT_EQ(d.listFirstPlayerOrder->ListCount(), 0);
            d.txtNumberCartPlayers->SetText("4");
            // In the "typed only" case the count is never Set, yet OK still fills the order lists
            // from the typed count.
            if (c.set) Click(d.cmdSetNoPlayers);
            Click(d.cmdOK);
            // These are read after OK, from the closed dialog, so they show what OK stored.
            firstShown = d.listFirstPlayerOrder->Text();
            lastShown = d.listLastPlayerOrder->Text();
        }));
        EXPECT_EQ(firstShown, c.firstShown);
        EXPECT_EQ(lastShown, c.lastShown);
        auto reread = MakeRef<cAudioSettings>();
        ASSERT_TRUE(reread->LoadProfile(kProfile));
        EXPECT_EQ(reread->NumberPlayers, 4);
        EXPECT_EQ(reread->FirstPlayer, c.firstStored);
        EXPECT_EQ(reread->LastPlayer, c.lastStored);
    }
}

TEST_F(AudioSettingsDialog, AutomaticAllocationGreysTheDeviceCellsAndTheyCannotBeOpened) {
    auto s = Profile(2);
    Display(*s, [](frmAudioSettings& d) {
        // Index 0 of the allocation list selects automatic assignment.
        d.cboPlayerAllocation->SetListIndex(0);
        auto* g = d.grdPlayers;
        // The cell has to be made current before CellBackColor can report its colour.
        g->SetRow(1);
        g->SetCol(1);
        EXPECT_EQ(g->CellBackColor(), platform::ui::syscolour::ButtonFace);
        ClickCell(g, 1, 1);
        EXPECT_FALSE(d.cboPlayer->isVisible());
        ClickCell(g, RowOf(g, "Instant Cart Player"), 1);
        EXPECT_TRUE(d.cboPlayer->isVisible()) << "the player rows stay editable";
        Click(d.cmdCancel);
    });
}

TEST_F(AudioSettingsDialog, UnreasonableStoredValuesOpenAndAreKept) {
    auto s = Profile(2);
    // Checks how the dialog shows each out-of-range stored value, and whether OK keeps it or
    // normalises it. The values are written on this object directly, and OK writes back into it.
    s->PlayerDisplayAlignment = 7;
    s->LumoStreamDebugMode = 9;
    s->OnlyAllowEjectStoppedCarts = 5;
    s->AudioAllowOtherFormat = -1;
    s->HookPlayer = 255;
    Display(*s, [](frmAudioSettings& d) {
        EXPECT_EQ(d.comboPlayerDisplayAlignment->ListIndex(), -1);
        EXPECT_EQ(d.cboAllowEject->Text(), "Allow Carts to be ejected at any time.");
        EXPECT_EQ(d.chkAllowDifferentFormat->Value(), 1);
        EXPECT_EQ(d.grdPlayers->TextMatrix(RowOf(d.grdPlayers, "Hook Player"), 1), "Last Player");
        Click(d.cmdOK);
    });
    EXPECT_EQ(s->PlayerDisplayAlignment, 7);
    EXPECT_EQ(s->LumoStreamDebugMode, 9);
    // An eject value of 5 is shown as the "any time" choice and is stored as 0.
    EXPECT_EQ(s->OnlyAllowEjectStoppedCarts, 0);
    EXPECT_EQ(s->AudioAllowOtherFormat, -1);
    // A hook player of 255 is shown as "Last Player", and OK stores it as the player count, here
    // 2.
    EXPECT_EQ(s->HookPlayer, 2) << "the last player is stored as the count";

    // A count far beyond the working arrays: the dialog opens with the box open for editing,
    // and OK refuses it.
    s->NumberPlayers = 5000;
    boxes_->Clear();
    Display(*s, [](frmAudioSettings& d) {
        EXPECT_EQ(d.cmdSetNoPlayers->Caption(), "Set");
        EXPECT_FALSE(d.grdPlayers->isEnabled());
        // The list is bounded by the working arrays rather than by the stored 5000.
        EXPECT_LE(d.listFirstPlayerOrder->ListCount(), 94);
        Click(d.cmdOK);
        EXPECT_TRUE(d.isVisible());
        Click(d.cmdCancel);
    });
    ASSERT_EQ(boxes_->Shown().size(), 1u);
    EXPECT_EQ(boxes_->Shown()[0].text, "You cannot have more than 12 Players in Orvanta");

    // "As many players as there are devices" (-1) and no players (0) open the same way and
    // are kept by OK.
    for (std::int32_t players : {-1, 0}) {
        SCOPED_TRACE(players);
        // The same object is reused after the runs above. For these counts OK stores a first
        // player of 0 and a last player of 255.
        s->NumberPlayers = players;
        EXPECT_TRUE(Display(*s, [](frmAudioSettings& d) {
            EXPECT_EQ(d.cmdSetNoPlayers->Caption(), "Set");
            EXPECT_EQ(d.listFirstPlayerOrder->ListCount(), 0);
            Click(d.cmdOK);
        }));
        EXPECT_EQ(s->NumberPlayers, players);
        EXPECT_EQ(s->FirstPlayer, 0);
        EXPECT_EQ(s->LastPlayer, 255);
    }
}

TEST_F(AudioSettingsDialog, SettingsWithoutAProfileNameStayOnTheObjectAndAreStoredNowhere) {
    auto unnamed = MakeRef<cAudioSettings>();
    // With no profile name, OK succeeds without writing the hive, and the values only change on
    // the object.
    ASSERT_TRUE(unnamed->ProfileName.empty());
    const std::string hive = MachineHive();
    const bool accepted = Display(*unnamed, [](frmAudioSettings& d) {
        d.txtGeneralVolume->SetText("90");
        d.txtFadePercent->SetText("40");
        Click(d.cmdOK);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(accepted) << "the host saves the values itself";
    EXPECT_TRUE(boxes_->Shown().empty());
    EXPECT_EQ(unnamed->GeneralVolume, 90);
    EXPECT_EQ(unnamed->FadeFirePercent, 40);
    EXPECT_EQ(MachineHive(), hive);
}

TEST_F(AudioSettingsDialog, AReadOnlyMachineHiveIsReportedAndTheDialogStaysOpen) {
    auto s = Profile(2);
    const std::string before = MachineHive();
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod((dir_.path() / "registry").c_str(), 0755);
    bool accepted = true;
    {
        // Real and effective ids both an ordinary user's; the saved id keeps the way back.
        auto back = [] { return ::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0; };
        // The group is changed before the user. After the user id is dropped, changing the group
        // would no longer be allowed.
        if (::setresgid(65534, 65534, 0) != 0 || ::setresuid(65534, 65534, 0) != 0) {
            back();
            GTEST_SKIP() << "cannot act as an ordinary user here";
        }
        // The destructor restores the ids on every exit from the block, including the returns made
        // by GTEST_SKIP.
        struct Back {
            std::function<bool()> to;
            ~Back() { to(); }
        } restore{back};
        auto probe = MakeRef<cAudioSettings>();
        probe->NumberPlayers = 2;
        // If a plain save still succeeds, a refused write cannot be produced here, and the test is
        // skipped instead of failing.
        if (probe->SaveProfile(kProfile)) GTEST_SKIP() << "SaveProfile does not report a failed write here";
        boxes_->Clear();
        accepted = Display(*s, [](frmAudioSettings& d) {
            d.txtGeneralVolume->SetText("90");
            Click(d.cmdOK);
            EXPECT_TRUE(d.isVisible()) << "the user can still cancel";
            Click(d.cmdCancel);
        });
    }
    EXPECT_FALSE(accepted);
    ASSERT_EQ(boxes_->Shown().size(), 1u);
    EXPECT_NE(boxes_->Shown()[0].text.find("could not be saved"), std::string::npos);
    // The refused save must leave both the object and the hive as they were.
    EXPECT_EQ(s->GeneralVolume, 100) << "nothing is half-written into the object";
    EXPECT_EQ(MachineHive(), before);
}

// A save the library refused is reported with the reason it recorded, naming the file, not a
// guess: a pipe where the machine hive should be, another program's lock held past the limit.
TEST_F(AudioSettingsDialog, ARefusedSaveShowsTheRecordedReason) {
    const std::string hive = platform::registry::HiveFilePath(platform::registry::HKEY_LOCAL_MACHINE);
    const std::string sentence = std::string("The audio settings could not be saved in the settings profile '") +
                                 kProfile + "'.\n\n";
    // Each case supplies a label, a `refuse` that blocks writing to the hive or its lock file, and
    // the reason text that the refusal should produce.
    for (const auto& c : testsupport::SettingsRefusals(hive, hive + ".lock")) {
        SCOPED_TRACE(c.what);
        auto s = Profile(2);
        const std::string before = MachineHive();
        boxes_->Clear();
        ::testing::internal::CaptureStderr();
        const bool accepted = Display(*s, [&](frmAudioSettings& d) {
            d.txtGeneralVolume->SetText("90");
            // `held` keeps the refusal in force until the script ends, which covers the OK click.
            const auto held = c.refuse();
            Click(d.cmdOK);
            EXPECT_TRUE(d.isVisible());
            Click(d.cmdCancel);
        });
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(accepted);
        ASSERT_EQ(boxes_->Shown().size(), 1u);
        // The message is the fixed sentence followed by the exact recorded reason.
        EXPECT_EQ(boxes_->Shown()[0].text, sentence + c.reason);
        EXPECT_EQ(MachineHive(), before);
    }
}

TEST_F(AudioSettingsDialog, TheEditorAndFormatChoosersFillTheDialogAndOKStoresThem) {
    const std::string editor = Path("programs/audacity");
    // The editor must exist as a file, or OK would refuse it as not found.
    testsupport::WriteFile(editor, "#!/bin/sh\n");
    auto s = Profile(2);
    s->AudioFormat()->SetPCM(22050, 1, 16);
    const std::string before = s->AudioFormat()->FormatText();
    commonDialogs_->AnswerFile(editor);
    // The real format chooser is replaced with one that checks its arguments and picks 48000 Hz
    // stereo. The previous chooser is put back after Display.
    auto previous = rozuzezer::ui::SetAudioFormatChooser(
        [](helpers::cAudioFormat& format, std::int32_t family, std::int32_t options) {
            EXPECT_EQ(family, 2);
            EXPECT_EQ(options, 29);
            format.SetPCM(48000, 2, 24);
            return true;
        });
    const bool accepted = Display(*s, [&](frmAudioSettings& d) {
        // The editor box is enabled only while its check box is ticked.
        EXPECT_FALSE(d.txtAudioEditor->isEnabled());
        d.chkAudioEditor->SetValue(1);
        EXPECT_TRUE(d.txtAudioEditor->isEnabled());
        Click(d.cmdSelectAudioEditor);
        EXPECT_EQ(d.txtAudioEditor->Text(), editor);
        Click(d.cmdSelectAudioFormat);
        EXPECT_NE(d.lblAudioFormat->Caption().find("48,000 Hz"), std::string::npos) << d.lblAudioFormat->Caption();
        EXPECT_EQ(s->AudioFormat()->FormatText(), before) << "only OK changes the profile's format";
        Click(d.cmdOK);
    });
    rozuzezer::ui::SetAudioFormatChooser(previous);
    EXPECT_TRUE(accepted);
    // The scripted file dialog was asked exactly once, from the editor's Browse button.
    ASSERT_EQ(commonDialogs_->fileRequests.size(), 1u);
    EXPECT_EQ(commonDialogs_->fileRequests[0].title, "Select External Audio Editor Program");
    EXPECT_EQ(commonDialogs_->fileRequests[0].filterIndex, 2) << "programs here have no extension";
    auto reread = MakeRef<cAudioSettings>();
    ASSERT_TRUE(reread->LoadProfile(kProfile));
    EXPECT_EQ(reread->AudioEditor, editor);
    EXPECT_EQ(reread->AudioFormat()->SamplesPerSec(), 48000u);
}

TEST_F(AudioSettingsDialog, AFirstPlayerBeyondTheCountIsShownAsTheLastButNotWrittenOnCancel) {
    auto s = Profile(4);
    // The order lists show a first player beyond the count of 4 as the last entry.
    s->FirstPlayer = 7;
    Display(*s, [](frmAudioSettings& d) {
        EXPECT_EQ(d.listFirstPlayerOrder->Text(), "the last Cart Player");
        Click(d.cmdCancel);
    });
    EXPECT_EQ(s->FirstPlayer, 7);
}

TEST_F(AudioSettingsDialog, NoDialogAwayFromTheApplicationsThread) {
    auto s = Profile(2);
    std::string refusal;
    // DisplaySettings must throw before showing anything, so no modal script is needed. If nothing
    // is thrown, `refusal` stays empty and the comparison fails.
    std::thread other([&] {
        try {
            s->DisplaySettings();
        } catch (const platform::RuntimeError& e) {
            refusal = e.Description();
        }
    });
    // `refusal` is read only after the thread has been joined.
    other.join();
    EXPECT_EQ(refusal, "Audio Settings cannot be shown from this thread: only from the thread of the program's Qt "
                       "application");
    EXPECT_EQ(Form::UnscriptedModals(), 0);
}

} // namespace
