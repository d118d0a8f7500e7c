// The program on a real X server with a window manager (Xvfb and openbox), driven through
// the X server by mouse and keys as a user drives it: what offscreen tests cannot show —
// whether the window fits the screen, where the keyboard goes, and whether the window keeps
// its size from one start to the next. The program runs as screen_agent (ScreenAgent.cpp),
// which reports what it saw; these tests start the servers, write the files, and judge.
//
// Skipped, with the reason, where Xvfb, openbox or xdotool is missing or no X server starts.
#include "ScreenSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace screentest;

// Left, top, width, height: `inner` lies within `outer`.
::testing::AssertionResult Inside(const std::vector<long long>& inner, const std::vector<long long>& outer) {
    if (inner.size() != 4 || outer.size() != 4) return ::testing::AssertionFailure() << "not reported";
    if (inner[0] >= outer[0] && inner[1] >= outer[1] && inner[0] + inner[2] <= outer[0] + outer[2] &&
        inner[1] + inner[3] <= outer[1] + outer[3])
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << inner[0] << "," << inner[1] << " " << inner[2] << "x" << inner[3]
                                         << " is not inside " << outer[0] << "," << outer[1] << " " << outer[2]
                                         << "x" << outer[3];
}

TEST_F(ScreenTest, OnEachStudioScreenTheWindowFitsAndTheWaveformTakesTheKeys) {
    struct Screen {
        int width, height;
    };
    for (const Screen screen : {Screen{1366, 768}, Screen{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        StartX(screen.width, screen.height);
        if (IsSkipped()) return;
        fs::remove_all(home.path() / "registry");
        const Report r = RunProgram("edit", {Item()});
        EXPECT_EQ(r.exit, 0) << r.Errors();
        EXPECT_EQ(r.Errors(), "");
        const auto screenRect = r.Numbers("screen");
        ASSERT_EQ(screenRect, (std::vector<long long>{0, 0, screen.width, screen.height}));
        EXPECT_TRUE(Inside(r.Numbers("normal"), screenRect)) << "the window as it first opens";
        EXPECT_TRUE(Inside(r.Numbers("maximised"), screenRect)) << "the inside of the maximised window";
        for (const char* bar : {"picControls", "StatusBar1"}) {
            EXPECT_TRUE(Inside(r.Numbers(bar), screenRect)) << bar;
            EXPECT_TRUE(Inside(r.Numbers(bar), r.Numbers("viewport"))) << bar << " is hidden in the main window";
        }
        // The click gave the waveform the keys: Ctrl+X cut the audio, not the title.
        EXPECT_EQ(r.Text("focus"), "waveform");
        const auto selected = r.Numbers("selected");
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_GT(selected[0], 44100) << "a quarter of the waveform is several seconds";
        const auto length = r.Numbers("length");
        ASSERT_EQ(length.size(), 2u);
        EXPECT_EQ(length[0], 30 * 44100);
        EXPECT_EQ(length[1], length[0] - selected[0]);
        EXPECT_EQ(r.Text("title-before"), "Morning Jingle");
        EXPECT_EQ(r.Text("title-after"), "Morning Jingle");
        // End and "." moved the cursor in the audio.
        EXPECT_EQ(r.Numbers("end"), (std::vector<long long>{length[1]}));
        const auto jog = r.Numbers("jog");
        ASSERT_EQ(jog.size(), 2u);
        EXPECT_EQ(jog[0], jog[1]) << "Home, then \".\" jogs one second on";
    }
}

// The outside editor (a script that logs each run and waits to be let go), set in the audio
// settings' profile: one Insert in the waveform runs it once and nothing is asked after it;
// the window manager's close while it waits is refused, the file stays as it is, and the
// script keeps running until it ends by itself. Closing afterwards asks nothing either.
TEST_F(ScreenTest, OneInsertRunsTheOutsideEditorOnceAndItHoldsTheWholeProgram) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    fs::remove_all(home.path() / "registry");
    fs::create_directories(home.path() / "registry");
    const std::string log = home / "outside.log", release = home / "outside.release";
    const std::string script = home / "outside editor.sh";
    testsupport::WriteFile(script, "#!/bin/sh\necho \"run $$\" >> '" + log + "'\nwhile [ ! -e '" + release +
                                       "' ]; do sleep 0.1; done\nrm -f '" + release + "'\necho end >> '" + log + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(home.path() / "registry" / "machine.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevant\\Verudivur\\Profiles\\Profile1\\AudioEditor]\r\n"
           "\"ExternalFilename\"=\""
        << script << "\"\r\n\r\n";
    const Report r = RunProgram("outside", {Item()}, {{"OUTSIDE_LOG", log}, {"OUTSIDE_RELEASE", release}});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    EXPECT_EQ(r.facts.count("question"), 0u) << r.Text("question");
    EXPECT_EQ(r.Text("during-loaded"), "yes") << "the close was refused";
    EXPECT_EQ(r.Text("during-unchanged"), "yes");
    EXPECT_EQ(r.Text("during-running"), "yes");
    EXPECT_EQ(r.Text("edited-after"), "no");
    const std::string runs = testsupport::ReadFile(log);
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs.substr(runs.find('\n') + 1), "end\n") << "one run, which ended by itself: " << runs;
}

// Esc typed in a dialog, an open list or a menu closes that and nothing more: the program
// still runs and the item is as it was. Ctrl+Tab and Ctrl+Shift+Tab step through the details
// tabs and back.
TEST_F(ScreenTest, EscClosesOnlyTheDialogOrListItWasTypedInAndCtrlTabStepsThroughTheTabs) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    fs::remove_all(home.path() / "registry");
    const std::string path = Item();
    const std::string bytes = testsupport::ReadFile(path);
    const Report r = RunProgram("keys", {path});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    std::map<std::string, std::string> escapes;
    for (auto [it, end] = r.facts.equal_range("escape"); it != end; ++it)
        escapes[it->second.substr(0, it->second.find(' '))] = it->second.substr(it->second.find(' ') + 1);
    for (const char* window : {"open", "saveas", "colour", "category", "menu-copy", "menu-stereo"})
        EXPECT_EQ(escapes[window], "shown closed running unedited") << window;
    EXPECT_EQ(r.Numbers("tabs"), (std::vector<long long>{1, 2, 3, 0, 3, 2, 1, 0}));
    EXPECT_EQ(r.Text("title-before"), "Morning Jingle");
    EXPECT_EQ(r.Text("title-after"), "Morning Jingle");
    EXPECT_TRUE(testsupport::ReadFile(path) == bytes) << "the item's file is as it was";
}

// A title typed in part, the caret in it, and another program looked at: coming back leaves
// the text and the caret as they were, and the next key goes in at the caret.
TEST_F(ScreenTest, TextTypedInADetailBoxSurvivesTheWindowGoingAndComingBack) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    fs::remove_all(home.path() / "registry");
    const Report r = RunProgram("return", {Item()});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    EXPECT_EQ(r.Text("clicked-selected"), "Morning Jingle") << "a click into the box selects its text";
    EXPECT_EQ(r.Text("typed-text"), "Morning News");
    EXPECT_EQ(r.Numbers("typed-caret"), (std::vector<long long>{7}));
    EXPECT_EQ(r.Text("away"), "inactive");
    EXPECT_EQ(r.Text("back-text"), "Morning News");
    EXPECT_EQ(r.Numbers("back-caret"), (std::vector<long long>{7}));
    EXPECT_EQ(r.Text("back-selected"), "") << "coming back selects nothing";
    EXPECT_EQ(r.Text("next-text"), "Morning, News");
}

// Text typed in a detail box, a marker box and a dialog's box stays as typed while the menu bar,
// a menu, a pop-up menu or another program has the keys, and the next key goes in after it; a
// number beyond its range is clamped only when the user moves on inside its dialog.
TEST_F(ScreenTest, TypingSurvivesTheMenuBarMenusAndAnotherProgram) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    fs::remove_all(home.path() / "registry");
    const Report r = RunProgram("menus", {Item()});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    struct Step {
        const char* fact;
        const char* text;
    } steps[] = {
        {"detail-typed", "Hello"},       {"detail-alt", "HelloW"},         {"detail-menu", "HelloWX"},
        {"detail-popup", "HelloWXY"},    {"detail-other", "HelloWXYZ"},    {"marker-typed", "1_:__:__.__"},
        {"marker-alt", "12:__:__.__"},   {"marker-menu", "12:3_:__.__"},   {"marker-popup", "12:34:__.__"},
        {"marker-other", "12:34:5_.__"}, {"dialog-typed", "abc"},          {"dialog-alt", "abcd"},
        {"dialog-popup", "abcde"},       {"dialog-other", "abcdef"},       {"transform-typed", "150"},
        {"transform-popup", "1500"},     {"transform-other", "15000"},     {"transform-left", "100"},
    };
    for (const Step& s : steps) EXPECT_EQ(r.Text(s.fact), s.text) << s.fact;
}

// Part of an hour typed in the air window, another program looked at: the box still holds what
// was typed, and the next digit finishes it. Moving on inside the window tidies a box.
TEST_F(ScreenTest, AHalfTypedAirWindowTimeSurvivesAnotherProgram) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    fs::remove_all(home.path() / "registry");
    const Report r = RunProgram("air", {Item()});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    EXPECT_EQ(r.Text("hour-typed"), "1");
    EXPECT_EQ(r.Text("hour-away"), "1");
    EXPECT_EQ(r.Text("hour-back"), "1");
    EXPECT_EQ(r.Text("hour-next"), "15");
    EXPECT_EQ(r.Text("hour-left"), "15");
    EXPECT_EQ(r.Text("minutes-left"), "07");
}

// Clicks into the Notes tab's one-line and multi-line web boxes in turn, twenty times each:
// every click leaves the box's whole text selected, and the key typed then replaces it. A
// silence threshold that the transform dialog's OK refuses ("99", Enter, Enter in the message)
// is selected when the keys come back, so the next key gives "5", not "995".
TEST_F(ScreenTest, EveryClickIntoABoxSelectsItAndTheNextKeyReplacesARefusedNumber) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    fs::remove_all(home.path() / "registry");
    const Report r = RunProgram("select", {Item()});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    EXPECT_EQ(r.Numbers("notes-line-selected"), (std::vector<long long>{20}));
    EXPECT_EQ(r.Numbers("notes-area-selected"), (std::vector<long long>{20}));
    EXPECT_EQ(r.Text("notes-area-next"), "q");
    EXPECT_EQ(r.Text("refused-typed"), "99");
    EXPECT_EQ(r.Text("refused-message"), "You must enter a silence level from 0 to 92 db");
    EXPECT_EQ(r.Text("refused-back"), "99");
    EXPECT_EQ(r.Text("refused-next"), "5");
}

// The editor's restore button in the main window's menu bar: after each click the editor is
// maximised again and laid out at the size it shows — the meters and the length at its right
// edge, the transport bar at its bottom, a waveform of a usable height — the second click too;
// with the details shown, the keys stay where they were.
TEST_F(ScreenTest, TheEditorsRestoreButtonLeavesItLaidOutAtTheSizeItShows) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    const Report r = RunProgram("restorebutton", {Item()});
    ASSERT_EQ(r.exit, 0) << r.Errors();
    ASSERT_EQ(r.Errors(), "");
    for (const char* click : {"click1-", "click2-"}) {
        SCOPED_TRACE(click);
        auto rect = [&](const char* name) { return r.Numbers(std::string(click) + name); };
        EXPECT_EQ(r.Numbers(std::string(click) + "maximised"), (std::vector<long long>{1}));
        const auto editor = rect("editor"), viewport = rect("viewport");
        ASSERT_EQ(editor.size(), 4u);
        ASSERT_EQ(viewport.size(), 4u);
        EXPECT_TRUE(Inside(editor, viewport));
        EXPECT_GT(editor[2], viewport[2] * 9 / 10) << "the editor fills the main window";
        const long long right = editor[0] + editor[2], bottom = editor[1] + editor[3];
        for (const char* atRight : {"nctRightVol", "pnlLength"}) {
            const auto c = rect(atRight);
            ASSERT_EQ(c.size(), 4u) << atRight;
            EXPECT_NEAR(static_cast<double>(c[0] + c[2]), static_cast<double>(right - 4), 2) << atRight;
        }
        const auto transport = rect("picControls");
        ASSERT_EQ(transport.size(), 4u);
        EXPECT_LE(transport[1] + transport[3], bottom);
        EXPECT_GT(transport[1] + transport[3], bottom - 60) << "the transport bar stands at the bottom";
        const auto wave = rect("waveform");
        ASSERT_EQ(wave.size(), 4u);
        EXPECT_GT(wave[3], 150) << "the waveform takes the height between the bars";
        EXPECT_LE(wave[1] + wave[3], transport[1]);
    }
    // With the details shown, the keys stay in the box they were in, nothing selected.
    for (const char* click : {"click3-", "click4-"}) {
        SCOPED_TRACE(click);
        ASSERT_EQ(r.Text(std::string(click) + "before"), "title");
        ASSERT_EQ(r.Text(std::string(click) + "before-selected"), "");
        EXPECT_EQ(r.Text(std::string(click) + "focus"), "title");
        EXPECT_EQ(r.Text(std::string(click) + "selected"), "");
    }
}

// Stored maximised with its normal place: un-maximised, the window takes that place and size,
// and closed so it stores them unchanged, session after session.
TEST_F(ScreenTest, AWindowRestoredFromMaximisedKeepsItsPlaceSessionAfterSession) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    const std::vector<long long> place{200, 100, 800, 600};
    StorePosition(200, 100, 800, 600, 2);
    for (int session = 1; session <= 5; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        const Report r = RunProgram("unmaximise");
        ASSERT_EQ(r.exit, 0) << r.Errors();
        ASSERT_EQ(r.Errors(), "");
        EXPECT_EQ(r.Numbers("frame"), place) << "un-maximised";
        const auto stored = StoredPosition();
        ASSERT_EQ(stored.size(), 5u);
        EXPECT_EQ(stored, (std::vector<long long>{place[0], place[1], place[2], place[3], 0})) << "stored at the close";
        // The next session starts maximised again, from what this one stored.
        StorePosition(static_cast<int>(stored[0]), static_cast<int>(stored[1]), static_cast<int>(stored[2]),
                      static_cast<int>(stored[3]), 2);
    }
}

TEST_F(ScreenTest, TenRestartsKeepTheWindowsPlaceAndSizeOnTheScreen) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    std::vector<std::vector<long long>> frames;
    for (int run = 0; run <= 10; ++run) {
        const Report r = RunProgram("restart");
        ASSERT_EQ(r.exit, 0) << "start " << run << ": " << r.Errors();
        ASSERT_EQ(r.Errors(), "") << "start " << run;
        frames.push_back(r.Numbers("frame"));
        ASSERT_EQ(frames.back().size(), 4u) << "start " << run;
        EXPECT_EQ(frames.back(), frames.front()) << "start " << run << " against the first";
    }
    // The first start has nothing stored: the window opens at its design size, 800 x 600.
    EXPECT_EQ(frames.front()[2], 800);
    EXPECT_EQ(frames.front()[3], 600);

    // A window stored larger than this screen, its title bar on it, opens as it was stored.
    StorePosition(79, 40, 1459, 1128);
    const Report r = RunProgram("restart");
    EXPECT_EQ(r.Errors(), "");
    EXPECT_EQ(r.Numbers("frame"), (std::vector<long long>{79, 40, 1459, 1128}));
}

// A window moved to the screen's left or top edge and closed there opens there next time
// (a coordinate of 0 is what the stored place leaves out).
TEST_F(ScreenTest, AWindowClosedAtTheLeftOrTopEdgeComesBackThere) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    struct Case {
        const char* what;
        int left, top;
    } cases[] = {{"the left edge", 0, 100}, {"the top edge", 200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.path() / "registry");
        const Report moved = RunProgram("move", {std::to_string(c.left), std::to_string(c.top)});
        ASSERT_EQ(moved.exit, 0) << moved.Errors();
        EXPECT_EQ(moved.Errors(), "");
        const auto closed = moved.Numbers("frame");
        ASSERT_EQ(closed.size(), 4u);
        ASSERT_EQ(closed[0], c.left) << "the window manager moved the window there";
        ASSERT_EQ(closed[1], c.top);
        const Report next = RunProgram("restart");
        EXPECT_EQ(next.Errors(), "");
        EXPECT_EQ(next.Numbers("frame"), closed);
    }
}

// Two screens side by side, the right one taller: a stored place comes back as stored wherever
// its title bar is on a screen, and is brought onto a screen only where none shows it.
TEST_F(ScreenTest, StoredPlacesAcrossTwoScreensComeBackUnlessOutOfReach) {
    const std::vector<long long> left{0, 0, 1366, 768}, right{1366, 0, 1024, 1024};
    StartX(2390, 1024, {"1366x768+0+0", "1024x1024+1366+0"});
    if (IsSkipped()) return;
    struct Case {
        const char* what;
        int left, top, width, height;
        bool kept;
    } cases[] = {
        {"spread over both screens", 1000, 100, 900, 600, true},
        {"partly off the left screen", -200, 100, 800, 600, true},
        {"partly off the bottom of the right screen", 1500, 700, 850, 600, true},
        {"under the left screen, where no screen is", 100, 850, 850, 600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StorePosition(c.left, c.top, c.width, c.height);
        const Report r = RunProgram("restart");
        ASSERT_EQ(r.exit, 0) << r.Errors();
        EXPECT_EQ(r.Errors(), "");
        ASSERT_EQ(r.Numbers("screens"), (std::vector<long long>{2})) << "the program sees both screens";
        const std::vector<long long> stored{c.left, c.top, c.width, c.height};
        const auto frame = r.Numbers("frame");
        if (c.kept) {
            EXPECT_EQ(frame, stored);
        } else {
            EXPECT_TRUE(Inside(frame, left) || Inside(frame, right)) << Inside(frame, left).message();
            ASSERT_EQ(frame.size(), 4u);
            EXPECT_EQ(frame[2], c.width) << "a window that fits keeps its size";
            EXPECT_EQ(frame[3], c.height);
        }
    }
}

} // namespace

// After a maximised start, every dialog of the program and of the library opens as large as
// its controls need inside the frame the window manager really gives: no button is cut off.
TEST_F(ScreenTest, AfterAMaximisedStartEveryDialogShowsAllItsButtons) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    StorePosition(100, 80, 900, 600, 2);
    const Report r = RunProgram("dialogs", {Item()});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    std::map<std::string, std::string> seen;
    for (auto [it, end] = r.facts.equal_range("dialog"); it != end; ++it)
        seen[it->second.substr(0, it->second.find(' '))] = it->second.substr(it->second.find(' ') + 1);
    for (const char* dialog : {"options", "about", "normalise", "timestretch", "silence", "formatchooser", "formatoptions",
                               "audiosettings", "audiolocations", "globalsettings"}) {
        const std::string& what = seen[dialog];
        EXPECT_TRUE(what.size() > 6 && what.substr(what.size() - 6) == " whole") << dialog << ": " << what;
    }
}

// With the details shown, Alt and each menu's letter opens that menu, even where a button of the
// details marked the same letter; Esc then closes the menu and nothing more.
TEST_F(ScreenTest, EveryMenusAccessKeyOpensItWithTheDetailsShown) {
    StartX(1366, 768);
    if (IsSkipped()) return;
    fs::remove_all(home.path() / "registry");
    const Report r = RunProgram("accesskeys", {Item()});
    EXPECT_EQ(r.exit, 0) << r.Errors();
    EXPECT_EQ(r.Errors(), "");
    std::map<std::string, std::string> opened;
    for (auto [it, end] = r.facts.equal_range("menu"); it != end; ++it)
        opened[it->second.substr(0, 1)] = it->second.substr(2);
    const std::map<std::string, std::string> expected{
        {"f", "mnuFile"}, {"e", "mnuEdit"}, {"a", "mnuAudio"}, {"t", "mnuTools"}, {"h", "mnuHelp"}};
    EXPECT_EQ(opened, expected);
    for (const char* letter : {"f", "e", "a", "t", "h"})
        EXPECT_EQ(r.Text(std::string("after-") + letter), "running title") << letter;
    EXPECT_EQ(r.Text("end-types"), "Ends|Fades") << "the End Type buttons give up the menus' letters";
}
