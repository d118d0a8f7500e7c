// The cue markers through the edits of the audio, as a user makes them: every edit command
// moves the markers after it and those inside it with the audio, undo and redo bring back the
// markers of before and after the edit, and what is saved is what the window shows. A seeded
// run of random edits, undos and redos is checked against a model of where each marker must be.
#include "editor/support/EditorWindowFixture.h"

#include "platform/base/Numeric.h"
#include "shared/helpers/Utility.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <map>
#include <random>
#include <tuple>

using namespace editortest;

namespace {

// The seven markers in the order intro start, intro end, extro, hook start, hook end, loop
// start, loop end.
using Markers = std::array<double, 7>;
constexpr const char* kNames[7] = {"intro start", "intro end", "extro", "hook start", "hook end", "loop start",
                                   "loop end"};

class MarkersFollowTest : public AudioWindowTest {
protected:
    // Intro 2-3 s and hook 9-11 s before and inside an edit at 8-12 s, loop 14-16 s and extro
    // 18 s after it, in 20 s of audio.
    static constexpr Markers kLayout = {2, 3, 18, 9, 11, 14, 16};

    std::string OpenLayout(const Markers& m, double seconds, int rate = 44100, int channels = 2) {
        const auto markers = [m](rozuzezer::cHardDiskItem& item) {
            item.SetIntroStart(static_cast<float>(m[0]));
            item.SetIntroEnd(static_cast<float>(m[1]));
            item.SetExtro(static_cast<float>(m[2]));
            item.HookStart = static_cast<float>(m[3]);
            item.HookEnd = static_cast<float>(m[4]);
            item.LoopStart = static_cast<float>(m[5]);
            item.LoopEnd = static_cast<float>(m[6]);
        };
        return Open(seconds, channels, Tone, markers, rate);
    }

    Markers Held() const {
        const auto& i = *editor->cAudioInformation;
        return {i.IntroStart(), i.IntroEnd(), i.Extro(), i.HookStart, i.HookEnd, i.LoopStart, i.LoopEnd};
    }

    const audio::Region* RegionOf(int tag) const {
        auto& r = editor->ctlEditor->Regions();
        for (int i = 1; i <= r.Count(); ++i)
            if (r.At(i).tag == std::to_string(tag)) return &r.At(i);
        return nullptr;
    }

    // The item, the boxes and the regions all hold these markers, the length label this length.
    void ExpectShown(const Markers& want, double length, const std::string& what) {
        SCOPED_TRACE(what);
        const Markers held = Held();
        platform::ui::MaskedTextBox* const shown[7] = {editor->mtxtIntroStart, editor->mtxtIntroEnd,
                                                       editor->mtxtExtro,      editor->mtxtHookStart,
                                                       editor->mtxtHookEnd,    editor->mtxtLoopStart,
                                                       editor->mtxtLoopEnd};
        for (int m = 0; m < 7; ++m) {
            EXPECT_NEAR(held[m], want[m], 0.002) << kNames[m];
            EXPECT_EQ(shown[m]->Text(), frmLumoEdit::TimeText(held[m])) << kNames[m];
        }
        const std::pair<int, int> pairs[] = {{0, 1}, {2, 2}, {3, 4}, {5, 6}};
        for (int tag = 1; tag <= 4; ++tag) {
            const audio::Region* r = RegionOf(tag);
            // The hook's region is there while a hook end is set, the loop's while the loop is on.
            const bool wanted = tag == 3 ? want[4] > 0 : tag == 4 ? editor->chkLoop->Value() != 0 : true;
            ASSERT_EQ(r != nullptr, wanted) << "region " << tag;
            if (!r) continue;
            const auto [from, end] = pairs[tag - 1];
            EXPECT_NEAR(static_cast<double>(r->start), static_cast<double>(S(want[from])), 50) << "region " << tag;
            if (tag != 2) {
                EXPECT_NEAR(static_cast<double>(r->start + r->length), static_cast<double>(S(want[end])), 50)
                    << "region " << tag;
            }
        }
        EXPECT_NEAR(editor->cAudioInformation->TotalLength, length, 0.002);
        EXPECT_EQ(editor->lblLength->Caption(), frmLumoEdit::TimeText(editor->cAudioInformation->TotalLength));
    }

    // Places region `tag` as a drag (report) or a damaged source (no event) would.
    void PlaceRegion(int tag, std::int64_t start, std::int64_t length, bool report) {
        auto& regions = editor->ctlEditor->Regions();
        for (int i = 1; i <= regions.Count(); ++i)
            if (regions.At(i).tag == std::to_string(tag)) {
                regions.SetCurrent(i);
                regions.SetStart(start);
                regions.SetLength(length);
                if (report) editor->ctlEditor->RegionChanged.Emit(i);
            }
    }

    double Length() const { return editor->ctlEditor->LengthMs() / 1000.0; }

    // Chooses a menu entry of the main window by name, as the user does: the menu that holds
    // it opens, taking the editor's state, and the entry is chosen.
    void Menu(const char* name) {
        QAction* action = main->Menu(name);
        ASSERT_NE(action, nullptr) << name;
        QMenu* menu = nullptr;
        for (QObject* o : action->associatedObjects())
            if ((menu = qobject_cast<QMenu*>(o))) break;
        ASSERT_NE(menu, nullptr) << name;
        emit menu->aboutToShow();
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    // Saves from the menu: libsndfile reads the post timers the file was opened with, our reader
    // the layout, and the audio is the 20 s it was.
    void ExpectSavedAsOpened(const std::string& path, const std::vector<std::pair<std::string, std::int32_t>>& timers) {
        Menu("mnuSave");
        EXPECT_FALSE(editor->bEdited());
        EXPECT_EQ(PostTimers(path), timers) << "libsndfile reads the markers the file was opened with";
        rozuzezer::cHardDiskItem back;
        ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
        const Markers read = {back.IntroStart(), back.IntroEnd(), back.Extro(), back.HookStart,
                              back.HookEnd,      back.LoopStart,  back.LoopEnd};
        for (int m = 0; m < 7; ++m) EXPECT_NEAR(read[m], kLayout[m], 0.002) << kNames[m];
        EXPECT_EQ(ReadWav(path).Frames(), S(20));
    }
    // A time as a box holds it once typed or set: in hundredths.
    static double Typed(double seconds) { return helpers::cUtility::TimeTextToSeconds(frmLumoEdit::TimeText(seconds), 11); }

    void RunCard(double ms) {
        for (double done = 0; done < ms; done += 25) {
            card->AdvanceMs(25);
            editor->ctlEditor->Pump();
        }
    }
};

// Markers shifted by d from `from` on.
Markers ShiftedAfter(Markers m, double from, double d) {
    for (double& v : m)
        if (v > from) v += d;
    return m;
}

} // namespace

// Each edit command on an edit at 8-12 s (or at the point named), with markers before, inside
// and after it: all seven markers, their boxes and their regions move with the audio; undo
// brings back the markers of before the edit, redo those after it.
TEST_F(MarkersFollowTest, EveryEditMovesTheMarkersWithTheAudioAndUndoAndRedoFollow) {
    struct Row {
        const char* name;
        std::function<void()> edit;
        // The markers after the edit, given the new length.
        std::function<Markers(double)> expected;
    };
    auto copyFirstFour = [this] {
        Select(0, 4);
        editor->AudioCopy();
    };
    auto stretchTo = [this](double seconds) {
        Select(8, 12);
        const std::string typed = platform::FormatDouble(seconds);
        TransformAnswers([typed](frmLumoEditTransform& d) { d.txtStretchNewLength->SetText(typed); });
        editor->ProcessAudioButton("timestretch");
        EXPECT_NEAR(Length(), 16 + seconds, 0.001) << "stretched to " << typed;
    };
    // The audio 8-12 s became `length - 16` seconds long: inside in proportion, after shifted.
    auto stretched = [](double length) {
        const double k = (length - 16) / 4;
        Markers m = ShiftedAfter(kLayout, 12, length - 20);
        m[3] = 8 + (9 - 8) * k;
        m[4] = 8 + (11 - 8) * k;
        return m;
    };
    const std::string two = dir / "two.wav";
    WriteWav(two, 2, 2, [](std::int64_t, int) { return 0.25; });
    const Row rows[] = {
        {"cut", [&] { Select(8, 12); editor->AudioCut(); }, [](double) { return Markers{2, 3, 14, 8, 8, 10, 12}; }},
        {"delete", [&] { Select(8, 12); editor->AudioDeleteSelection(); },
         [](double) { return Markers{2, 3, 14, 8, 8, 10, 12}; }},
        {"paste inside the hook",
         [&] {
             copyFirstFour();
             Select(10, 10);
             editor->AudioPaste();
         },
         [](double) { return Markers{2, 3, 22, 9, 15, 18, 20}; }},
        {"mix paste past the end",
         [&] {
             copyFirstFour();
             Select(18, 18);
             TransformAnswers(nullptr);
             editor->AudioMixPaste();
         },
         [](double) { return kLayout; }},
        {"insert file inside the hook",
         [&] {
             dialogs->AnswerFile(two);
             Select(10, 10);
             editor->AudioInsertFile(false);
         },
         [](double) { return Markers{2, 3, 20, 9, 13, 16, 18}; }},
        {"insert silence inside the intro",
         [&] {
             InputAnswer("5");
             Select(2.5, 2.5);
             editor->ProcessAudioButton("silence");
         },
         [](double) { return Markers{2, 8, 23, 14, 16, 19, 21}; }},
        {"time stretch longer", [&] { stretchTo(8); }, stretched},
        {"time stretch shorter", [&] { stretchTo(2); }, stretched},
        {"time stretch to a fortieth", [&] { stretchTo(0.1); }, stretched},
        {"time stretch to four times", [&] { stretchTo(16); }, stretched},
        {"reverse", [&] { Select(8, 12); editor->ProcessAudioButton("reverse"); }, [](double) { return kLayout; }},
        {"record into the hook",
         [&] {
             Select(10, 10);
             editor->cmdRecord_Click();
             RunCard(1000);
             editor->cmdRecord_Click();
         },
         [](double length) { return ShiftedAfter(kLayout, 10, length - 20); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenLayout(kLayout, 20);
        ASSERT_EQ(editor->chkLoop->Value(), 1);
        ExpectShown(kLayout, 20, "as opened");
        row.edit();
        const double length = Length();
        const Markers after = row.expected(length);
        ExpectShown(after, length, "after the edit");
        editor->AudioUndo();
        ExpectShown(kLayout, 20, "after undo");
        editor->AudioRedo();
        ExpectShown(after, length, "after redo");
        EXPECT_FALSE(editor->pnlProgress->isVisible());
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// All the audio cut or deleted from the main window's menus, then taken back: undo brings back
// every marker as it was, redo leaves the item without audio again, a second undo brings them
// back once more, and the saved file holds them as the file held them when it was opened.
// The "Loop a section of this audio" option is the user's setting: undo and redo of an edit
// leave it as it is and give back the loop of the state they reach, into the item while ticked
// and aside while not; a loop kept aside moves with its audio. Saved from the menu and opened
// again, the file holds a loop exactly when the option was ticked, where the window showed it.
TEST_F(MarkersFollowTest, TheLoopOptionAndTheLoopKeptAsideGoThroughUndoRedoAndSaveAsShown) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool ticked;
        double start, end; // the loop, in the item or kept aside
    };
    auto cut = [this](double from, double to) {
        Select(from, to);
        Menu("mnuCut");
    };
    auto click = [this] { editor->chkLoop->click(); };
    const Case cases[] = {
        {"cut, untick, undo: the loop stays off", [&] { cut(0, 5); click(); Menu("mnuUndo"); }, false, 14, 16},
        {"untick, cut after the loop, tick, undo: the loop is back on", [&] { click(); cut(17, 18); click(); Menu("mnuUndo"); },
         true, 14, 16},
        {"untick, cut before the loop, tick: the loop comes back on its audio", [&] { click(); cut(0, 5); click(); }, true,
         9, 11},
        {"... then undo gives back the loop of before the cut", [&] { click(); cut(0, 5); click(); Menu("mnuUndo"); },
         true, 14, 16},
        {"... and redo the one after it", [&] { click(); cut(0, 5); click(); Menu("mnuUndo"); Menu("mnuRedo"); }, true, 9,
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OpenLayout(kLayout, 20);
        ASSERT_EQ(editor->chkLoop->Value(), 1);
        c.act();
        ASSERT_EQ(editor->chkLoop->Value() != 0, c.ticked);
        const auto& item = *editor->cAudioInformation;
        const auto kept = editor->KeptLoop();
        const double start = c.ticked ? item.LoopStart : kept.first, end = c.ticked ? item.LoopEnd : kept.second;
        EXPECT_NEAR(start, c.start, 0.002);
        EXPECT_NEAR(end, c.end, 0.002);
        if (!c.ticked) {
            EXPECT_EQ(item.LoopStart, 0);
            EXPECT_EQ(item.LoopEnd, 0);
        }
        EXPECT_EQ(editor->mtxtLoopStart->Text(), frmLumoEdit::TimeText(c.ticked ? c.start : 0));
        EXPECT_EQ(editor->mtxtLoopEnd->Text(), frmLumoEdit::TimeText(c.ticked ? c.end : 0));
        EXPECT_EQ(RegionOf(4) != nullptr, c.ticked);
        if (const audio::Region* r = RegionOf(4)) {
            EXPECT_NEAR(static_cast<double>(r->start), static_cast<double>(S(c.start)), 50);
            EXPECT_NEAR(static_cast<double>(r->start + r->length), static_cast<double>(S(c.end)), 50);
        }

        Menu("mnuSave");
        EXPECT_FALSE(editor->bEdited());
        std::map<std::string, std::int32_t> timers;
        for (const auto& [usage, at] : PostTimers(path)) timers[usage] = at;
        EXPECT_EQ(timers.count("MRK3"), c.ticked ? 1u : 0u) << "libsndfile reads the loop start";
        EXPECT_EQ(timers.count("MRK4"), c.ticked ? 1u : 0u) << "libsndfile reads the loop end";
        if (c.ticked) {
            EXPECT_NEAR(timers["MRK3"], c.start * 44100, 45);
            EXPECT_NEAR(timers["MRK4"], c.end * 44100, 45);
        }
        ASSERT_TRUE(editor->OpenFile(path));
        EXPECT_EQ(editor->chkLoop->Value() != 0, c.ticked) << "opened again";
        if (c.ticked) {
            EXPECT_NEAR(editor->cAudioInformation->LoopStart, c.start, 0.002);
            EXPECT_NEAR(editor->cAudioInformation->LoopEnd, c.end, 0.002);
        }
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// The cart chunk holds eight marker times. With intro start and end, the extro, two outros of
// the file's own and the hook, a loop set in the window does not fit: the save says so, names
// it, and changes nothing when the user declines; accepted, the file holds everything else and
// the window keeps the loop.
TEST_F(MarkersFollowTest, AMarkerTheCartChunkCannotHoldIsNamedBeforeTheSave) {
    const std::string path = Open(20, 2, Tone, [](rozuzezer::cHardDiskItem& item) {
        item.SetIntroStart(2);
        item.SetIntroEnd(3);
        item.SetExtro(18);
        item.HookStart = 9;
        item.HookEnd = 11;
        item.SetOutroEx(1, 12);
        item.SetOutroEx(2, 13);
    });
    ASSERT_EQ(editor->chkLoop->Value(), 0);
    editor->chkLoop->click();
    editor->mtxtLoopStart->SetText("00:00:14.00");
    editor->mtxtLoopEnd->SetText("00:00:16.00");
    const std::string before = testsupport::ReadFile(path);

    boxes->Answer(platform::MsgResult::No);
    Menu("mnuSave");
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(LastText().find("no room for the loop (start and end)"), std::string::npos) << LastText();
    EXPECT_NE(LastText().find("eight marker times"), std::string::npos) << LastText();
    EXPECT_EQ(testsupport::ReadFile(path), before) << "declined: the file is as it was";
    EXPECT_TRUE(editor->bEdited());

    boxes->Answer(platform::MsgResult::Yes);
    Menu("mnuSave");
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_FALSE(editor->bEdited());
    std::vector<std::string> usages;
    for (const auto& [usage, at] : PostTimers(path)) usages.push_back(usage);
    EXPECT_EQ(usages, (std::vector<std::string>{"INT1", "INT3", "SEG1", "OUT1", "OUT2", "MRK1", "MRK2"}));
    EXPECT_EQ(editor->chkLoop->Value(), 1);
    EXPECT_NEAR(editor->cAudioInformation->LoopStart, 14, 0.002);
    EXPECT_EQ(editor->mtxtLoopEnd->Text(), "00:00:16.00");
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(MarkersFollowTest, UndoAfterCuttingAllTheAudioBringsBackEveryMarker) {
    const char* const removals[] = {"mnuCut", "mnuDeleteSelection"};
    // Without audio every marker is 0; the regions, at 0, keep what an undo carries back.
    auto expectNone = [this](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(editor->ctlEditor->Length(), 0);
        EXPECT_EQ(Held(), (Markers{0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(editor->mtxtLoopEnd->Text(), frmLumoEdit::TimeText(0));
        EXPECT_EQ(editor->lblLength->Caption(), frmLumoEdit::TimeText(0));
    };
    for (const char* removal : removals) {
        SCOPED_TRACE(removal);
        const std::string path = OpenLayout(kLayout, 20);
        const auto timers = PostTimers(path);
        ASSERT_FALSE(timers.empty());
        Menu("mnuSelectAll");
        Menu(removal);
        expectNone("all removed");
        Menu("mnuUndo");
        ExpectShown(kLayout, 20, "undone");
        Menu("mnuRedo");
        expectNone("redone");
        Menu("mnuUndo");
        ExpectShown(kLayout, 20, "undone again");

        ExpectSavedAsOpened(path, timers);
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// All the audio taken away and new audio put into the emptied item (pasted, recorded on the
// sound card, a file inserted), each step from the main window's menus and buttons: the new
// audio starts the markers afresh; two undos bring back every marker and region as the file
// held them, the hook included; two redos make the fresh start again, two more undos take it
// back, and the saved file holds the markers it was opened with, as libsndfile and our reader
// read them.
TEST_F(MarkersFollowTest, AnUndoChainThroughAnEmptiedItemBringsBackEveryMarker) {
    const std::string inserted = dir / "inserted.wav";
    WriteWav(inserted, 3, 2, Tone);
    struct Row {
        const char* name;
        const char* removal;
        std::function<void()> refill;
    };
    auto click = [this](const char* name) {
        auto* button = editor->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    };
    const Row rows[] = {
        {"cut all, paste it back", "mnuCut", [&] { Menu("mnuPaste"); }},
        {"delete all, record",
         "mnuDeleteSelection",
         [&] {
             click("cmdRecord");
             ASSERT_EQ(editor->ctlEditor->State(), audio::kStateRecording);
             RunCard(6000);
             click("cmdStop");
         }},
        {"cut all, insert a file",
         "mnuCut",
         [&] {
             dialogs->AnswerFile(inserted);
             Menu("mnuInsertFile");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = OpenLayout(kLayout, 20);
        const auto timers = PostTimers(path);
        auto has = [&timers](const char* usage) {
            return std::any_of(timers.begin(), timers.end(), [usage](const auto& t) { return t.first == usage; });
        };
        ASSERT_TRUE(has("MRK1") && has("MRK2")) << "the hook's timers";
        Menu("mnuSelectAll");
        Menu(row.removal);
        ASSERT_EQ(editor->ctlEditor->Length(), 0);
        row.refill();
        if (HasFatalFailure()) return;
        const double length = Length();
        ASSERT_GT(length, 2);
        // New audio in an emptied item: every marker from the start, the extro at its end.
        const Markers fresh = Held();
        for (int m : {0, 1, 3, 4}) EXPECT_EQ(fresh[m], 0) << kNames[m];
        EXPECT_NEAR(fresh[2], length, 0.01);
        ExpectShown(fresh, length, "refilled");

        Menu("mnuUndo");
        Menu("mnuUndo");
        ExpectShown(kLayout, 20, "undone twice");
        Menu("mnuRedo");
        Menu("mnuRedo");
        ExpectShown(fresh, length, "redone twice");
        Menu("mnuUndo");
        Menu("mnuUndo");
        ExpectShown(kLayout, 20, "undone twice again");

        ExpectSavedAsOpened(path, timers);
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// The producer's cart: cutting its first second moves every marker one second earlier, and the
// file's post timers say so when libsndfile reads them back.
TEST_F(MarkersFollowTest, CuttingTheFirstSecondMovesEveryMarkerAndTheFileSaysSo) {
    const std::string path = Open(10, 2, Tone, [](rozuzezer::cHardDiskItem& item) {
        item.SetIntroStart(2);
        item.SetIntroEnd(3);
        item.HookStart = 5;
        item.HookEnd = 6;
        item.SetExtro(8);
    });
    Select(0, 1);
    editor->AudioCut();
    const auto& item = *editor->cAudioInformation;
    EXPECT_NEAR(item.IntroStart(), 1, 0.001);
    EXPECT_NEAR(item.IntroEnd(), 2, 0.001);
    EXPECT_NEAR(item.HookStart, 4, 0.001);
    EXPECT_NEAR(item.HookEnd, 5, 0.001);
    EXPECT_NEAR(item.Extro(), 7, 0.001);
    EXPECT_EQ(editor->mtxtHookEnd->Text(), "00:00:05.00");
    EXPECT_EQ(editor->mtxtExtro->Text(), "00:00:07.00");
    ASSERT_TRUE(editor->SaveFile());

    std::map<std::string, std::int32_t> timers;
    for (const auto& [usage, at] : PostTimers(path)) timers[usage] = at;
    EXPECT_NEAR(timers["INT1"], S(1), 1);
    EXPECT_NEAR(timers["INT3"], S(2), 1);
    EXPECT_NEAR(timers["MRK1"], S(4), 1);
    EXPECT_NEAR(timers["MRK2"], S(5), 1);
    EXPECT_NEAR(timers["SEG1"], S(7), 1);
    EXPECT_EQ(ReadWav(path).Frames(), S(9));
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// A file without an outro gets none from an edit that makes it longer: the reader's "none" (the
// old end) is not written as a time inside the new audio.
TEST_F(MarkersFollowTest, InsertingSilenceWritesNoOutroThatWasNotThere) {
    const std::string path = Open(20, 2, Tone, [](rozuzezer::cHardDiskItem& item) { item.SetExtro(18); });
    auto outros = [&] {
        std::vector<std::pair<std::string, std::int32_t>> out;
        for (const auto& t : PostTimers(path))
            if (t.first.rfind("OUT", 0) == 0) out.push_back(t);
        return out;
    };
    ASSERT_TRUE(outros().empty());
    Select(5, 5);
    InputAnswer("2");
    editor->ProcessAudioButton("silence");
    ASSERT_NEAR(editor->ctlEditor->LengthMs(), 22000, 1);
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_TRUE(outros().empty()) << outros().front().first << " at " << outros().front().second;
    EXPECT_EQ(ReadWav(path).Frames(), S(22));
    // Longer again by a paste, and back by undo: still none.
    Select(0, 1);
    editor->AudioCopy();
    Select(2, 2);
    editor->AudioPaste();
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_TRUE(outros().empty());
    editor->AudioUndo();
    editor->AudioUndo();
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_TRUE(outros().empty());
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// Outros the file holds move with the audio like the markers, through undo too, and are
// written where they now stand; nothing of them shows on the waveform.
TEST_F(MarkersFollowTest, TheFilesOwnOutrosMoveWithTheAudio) {
    const std::string path = Open(10, 2, Tone, [](rozuzezer::cHardDiskItem& item) {
        item.SetOutroEx(1, 6);
        item.SetOutroEx(2, 7);
    });
    const auto& item = *editor->cAudioInformation;
    ASSERT_FLOAT_EQ(item.OutroEx(1), 6);
    for (int tag : {5, 6}) {
        ASSERT_NE(RegionOf(tag), nullptr) << tag;
        EXPECT_TRUE(RegionOf(tag)->options & audio::kRegionHidden) << tag;
    }
    auto timers = [&] {
        std::map<std::string, std::int32_t> t;
        for (const auto& [usage, at] : PostTimers(path)) t[usage] = at;
        return t;
    };
    Select(1, 1);
    InputAnswer("2");
    editor->ProcessAudioButton("silence");
    EXPECT_NEAR(item.OutroEx(1), 8, 0.001);
    EXPECT_NEAR(item.OutroEx(2), 9, 0.001);
    ASSERT_TRUE(editor->SaveFile());
    auto t = timers();
    EXPECT_NEAR(t["OUT1"], S(8), 1);
    EXPECT_NEAR(t["OUT2"], S(9), 1);

    editor->AudioUndo();
    EXPECT_NEAR(item.OutroEx(1), 6, 0.001);
    // A cut over the first outro takes it to where the cut was; the second follows the audio.
    Select(5.5, 6.5);
    editor->AudioCut();
    EXPECT_NEAR(item.OutroEx(1), 5.5, 0.001);
    EXPECT_NEAR(item.OutroEx(2), 6, 0.001);
    ASSERT_TRUE(editor->SaveFile());
    t = timers();
    EXPECT_NEAR(t["OUT1"], S(5.5), 1);
    EXPECT_NEAR(t["OUT2"], S(6), 1);
    EXPECT_EQ(t.count("OUT3"), 0u);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// A marker the user moves after an edit is not put back by the edit's undo: it is carried through
// the undone edit to stay on its audio, while the markers left alone return to where they were.
TEST_F(MarkersFollowTest, AMarkerMovedSinceTheEditIsCarriedThroughItsUndoAndRedo) {
    OpenLayout(kLayout, 20);
    Select(8, 12);
    editor->AudioCut();
    PlaceRegion(3, S(8.5), S(1), true);
    ExpectShown({2, 3, 14, 8.5, 9.5, 10, 12}, 16, "hook dragged after the cut");
    editor->AudioUndo();
    ExpectShown({2, 3, 18, 12.5, 13.5, 14, 16}, 20, "undone: the dragged hook stays with its audio");
    editor->AudioRedo();
    ExpectShown({2, 3, 14, 8.5, 9.5, 10, 12}, 16, "redone");
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// 200 seeded random steps on 60 s of audio - cuts, deletes, pastes, inserted silence, time
// stretches, undos, redos, regions dragged by the user, and all the audio cut and pasted back
// into the emptied item - checked after every step against a model: each marker edge follows
// the splice of its edit, undo puts back an edge the user left alone since the edit and carries
// one the user moved, redo likewise; audio pasted into the emptied item starts the markers
// afresh (no hook), and its undo brings back the regions of before, the hook's too. Then the
// item is saved and libsndfile reads the post timers back.
TEST_F(MarkersFollowTest, RandomEditsUndosAndRedosMoveTheMarkersAsTheModelSays) {
    // Markers from 6 s to 50 s; every edit lies after 5 s and ends a second before the end, so
    // no length or loop rule takes part: each marker only follows its audio.
    const std::string path = OpenLayout({6, 12, 50, 20, 25, 30, 40}, 60);
    ASSERT_EQ(editor->chkLoop->Value(), 1);
    auto& view = editor->ctlEditor->View();
    auto& regions = editor->ctlEditor->Regions();
    auto selectSamples = [&](std::int64_t a, std::int64_t b) {
        view.SetSelectionShown(true);
        view.SetSelectionStart(a);
        view.SetSelectionEnd(b);
        if (a == b) view.SetPosition(a);
    };
    selectSamples(S(6), S(7.5));
    editor->AudioCopy();

    // The model: the four regions' edges (intro, extro, hook, loop), in samples; a hook without
    // its region is at -1.
    struct Splice {
        std::int64_t at, removed, inserted;
    };
    using Edges = std::array<std::pair<std::int64_t, std::int64_t>, 4>;
    auto mapPos = [](std::int64_t p, const Splice& s) -> std::int64_t {
        if (p <= s.at) return p;
        if (p >= s.at + s.removed) return p - s.removed + s.inserted;
        return s.at + std::llround(static_cast<double>(p - s.at) * static_cast<double>(s.inserted) /
                                   static_cast<double>(s.removed));
    };
    auto mapEdges = [&](std::pair<std::int64_t, std::int64_t> e, const Splice& s) {
        return std::make_pair(mapPos(e.first, s), std::max(mapPos(e.first, s), mapPos(e.second, s)));
    };
    struct Step {
        Splice splice;
        Edges before, after;
    };
    Edges model;
    const Markers& m0 = Held();
    model[0] = {S(m0[0]), S(m0[1])};
    model[1] = {S(m0[2]), S(m0[2])};
    model[2] = {S(m0[3]), S(m0[4])};
    model[3] = {S(m0[5]), S(m0[6])};
    std::int64_t length = editor->ctlEditor->Length();
    std::vector<Step> steps;
    std::size_t done = 0;

    auto regionIndex = [&](int tag) {
        for (int i = 1; i <= regions.Count(); ++i)
            if (regions.At(i).tag == std::to_string(tag)) return i;
        return 0;
    };
    auto check = [&](int step, const char* what) {
        SCOPED_TRACE(std::to_string(step) + ": " + what);
        ASSERT_EQ(editor->ctlEditor->Length(), length);
        const Markers held = Held();
        const double want[7] = {model[0].first / 44100.0,  model[0].second / 44100.0, model[1].first / 44100.0,
                                model[2].first / 44100.0,  model[2].second / 44100.0, model[3].first / 44100.0,
                                model[3].second / 44100.0};
        for (int m = 0; m < 7; ++m) ASSERT_NEAR(held[m], std::max(0.0, want[m]), 0.002) << kNames[m];
        for (int tag = 1; tag <= 4; ++tag) {
            const int i = regionIndex(tag);
            // A hook at 0 and no hook are one item: its region may be there or not.
            const bool noHook = tag == 3 && model[2].second <= 0;
            if (noHook && i == 0) continue;
            ASSERT_NE(i, 0) << "region " << tag;
            const auto& r = regions.At(i);
            ASSERT_NEAR(static_cast<double>(r.start), static_cast<double>(std::max<std::int64_t>(0, model[tag - 1].first)), 2)
                << "region " << tag;
            if (tag != 2) {
                ASSERT_NEAR(static_cast<double>(r.start + r.length),
                            static_cast<double>(std::max<std::int64_t>(0, model[tag - 1].second)), 2)
                    << "region " << tag;
            }
        }
        ASSERT_EQ(editor->mtxtLoopEnd->Text(), frmLumoEdit::TimeText(held[6]));
        ASSERT_EQ(editor->mtxtHookStart->Text(), frmLumoEdit::TimeText(held[3]));
        ASSERT_NEAR(editor->cAudioInformation->TotalLength, static_cast<double>(length) / 44100.0, 0.001);
    };
    auto edited = [&](const Splice& s) {
        Step step{s, model, {}};
        for (auto& e : model) e = mapEdges(e, s);
        step.after = model;
        steps.resize(done);
        steps.push_back(step);
        ++done;
        length = editor->ctlEditor->Length();
    };

    std::mt19937 random(20260302);
    int undosDue = 0;
    auto uniform = [&](std::int64_t lo, std::int64_t hi) {
        return hi <= lo ? lo : std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    for (int step = 0; step < 200; ++step) {
        const std::int64_t lo = S(5), hi = length - S(1);
        // A refill is taken back at once, in part or whole; in the emptied item only undo and
        // redo go on.
        const int roll = static_cast<int>(undosDue > 0 ? 50 : length == 0 ? uniform(48, 89) : uniform(0, 99));
        if (undosDue > 0) --undosDue;
        const char* what = "";
        if (roll < 3) {
            what = "empty and refill";
            selectSamples(0, length);
            editor->AudioCut();
            edited({0, length, 0});
            editor->AudioPaste();
            const Edges before = model;
            length = editor->ctlEditor->Length();
            // The extro at the end, in the hundredths its box holds.
            const std::int64_t end = std::min(length, S(Held()[2]));
            ASSERT_NEAR(static_cast<double>(end), static_cast<double>(length), S(0.01));
            model = {{{0, 0}, {end, end}, {-1, -1}, {S(4.5), S(4.6)}}};
            steps.push_back({{0, 0, length}, before, model});
            ++done;
            selectSamples(S(6), S(7.5));
            editor->AudioCopy();
            undosDue = static_cast<int>(uniform(1, 2));
        } else if (roll < 20 && hi - lo > S(1)) {
            const bool cut = roll < 12;
            what = cut ? "cut" : "delete";
            const std::int64_t a = uniform(lo, hi - S(0.5));
            const std::int64_t b = a + uniform(S(0.05), std::min(cut ? S(2) : S(1), hi - a));
            selectSamples(a, b);
            if (cut) editor->AudioCut();
            else editor->AudioDeleteSelection();
            edited({a, b - a, 0});
        } else if (roll < 32) {
            what = "paste";
            const std::int64_t p = uniform(lo, hi);
            selectSamples(p, p);
            const std::int64_t before = editor->ctlEditor->Length();
            editor->AudioPaste();
            edited({p, 0, editor->ctlEditor->Length() - before});
        } else if (roll < 40) {
            what = "insert silence";
            const std::int64_t p = uniform(lo, hi);
            selectSamples(p, p);
            const std::int64_t before = editor->ctlEditor->Length();
            InputAnswer(std::to_string(uniform(1, 20) / 10.0));
            editor->ProcessAudioButton("silence");
            edited({p, 0, editor->ctlEditor->Length() - before});
        } else if (roll < 48 && hi - lo > S(2)) {
            what = "time stretch";
            const std::int64_t a = uniform(lo, hi - S(1));
            const std::int64_t b = a + uniform(S(0.2), S(1));
            selectSamples(a, b);
            const double seconds = static_cast<double>(b - a) / 44100.0 * (uniform(60, 200) / 100.0);
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", seconds);
            const std::string typed = text;
            TransformAnswers([typed](frmLumoEditTransform& d) { d.txtStretchNewLength->SetText(typed); });
            const std::int64_t before = editor->ctlEditor->Length();
            editor->ProcessAudioButton("timestretch");
            edited({a, b - a, b - a + editor->ctlEditor->Length() - before});
        } else if (roll < 75) {
            what = "undo";
            ASSERT_EQ(editor->ctlEditor->CanUndo(), done > 0);
            if (done == 0) continue;
            editor->AudioUndo();
            const Step& s = steps[--done];
            const Splice back{s.splice.at, s.splice.inserted, s.splice.removed};
            for (std::size_t k = 0; k < 4; ++k) model[k] = model[k] == s.after[k] ? s.before[k] : mapEdges(model[k], back);
            length = editor->ctlEditor->Length();
        } else if (roll < 90) {
            what = "redo";
            ASSERT_EQ(editor->ctlEditor->CanRedo(), done < steps.size());
            if (done == steps.size()) continue;
            editor->AudioRedo();
            const Step& s = steps[done++];
            for (std::size_t k = 0; k < 4; ++k) model[k] = model[k] == s.before[k] ? s.after[k] : mapEdges(model[k], s.splice);
            length = editor->ctlEditor->Length();
        } else {
            // The user drags the intro (kept before the extro) or the hook.
            what = "drag";
            const bool intro = uniform(0, 1) == 0;
            if (!intro && model[2].second <= 0) continue;
            const std::int64_t top = intro ? model[1].first : hi;
            if (top - S(5.5) < S(0.2)) continue;
            const std::int64_t a = uniform(S(5.5), top - S(0.1));
            const std::int64_t b = uniform(a, top);
            PlaceRegion(intro ? 1 : 3, a, b - a, true);
            model[intro ? 0 : 2] = {a, b};
        }
        check(step, what);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(reported.empty()) << reported.front();

    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(ReadWav(path).Frames(), length);
    std::map<std::string, std::int32_t> timers;
    for (const auto& [usage, at] : PostTimers(path)) timers[usage] = at;
    const std::pair<const char*, std::int64_t> want[] = {
        {"INT1", model[0].first}, {"INT3", model[0].second}, {"SEG1", model[1].first}, {"MRK1", model[2].first},
        {"MRK2", model[2].second}, {"MRK3", model[3].first}, {"MRK4", model[3].second}};
    for (const auto& [usage, at] : want) {
        // A marker at the start may be written or not; an extro at the end is written as none.
        if (at <= 0 || (std::string(usage) == "SEG1" && at >= length - S(0.001))) continue;
        ASSERT_EQ(timers.count(usage), 1u) << usage;
        EXPECT_NEAR(timers[usage], static_cast<double>(at), 45) << usage;
    }
}

// Marks made with the Set buttons while recording stay at the time they were made, in a new
// item and in existing audio; the new item still gets its extro at the end of what was recorded.
TEST_F(MarkersFollowTest, MarksMadeWhileRecordingStayWhereTheyWereMade) {
    auto at = [this] { return static_cast<double>(editor->ctlEditor->View().SamplesToMs(editor->ctlEditor->View().Position())) / 1000.0; };
    {
        SCOPED_TRACE("a new item");
        editor->ClearDetails(1);
        editor->cmdRecord_Click();
        ASSERT_EQ(editor->ctlEditor->State(), audio::kStateRecording);
        RunCard(2000);
        const double introStart = at();
        editor->cmdSetIntroStart_Click();
        RunCard(3000);
        const double introEnd = at();
        editor->cmdSetIntroEnd_Click();
        RunCard(2000);
        editor->cmdStop_Click();
        ASSERT_EQ(editor->ctlEditor->State(), audio::kStateIdle);
        const double length = Length();
        EXPECT_NEAR(length, 7, 0.05);
        EXPECT_NEAR(introStart, 2, 0.05);
        EXPECT_NEAR(introEnd, 5, 0.05);
        // The marks as their boxes took them (hundredths); the extro the intro pushed along is
        // the item's first audio's, at its end, as its box shows it.
        ExpectShown({Typed(introStart), Typed(introEnd), Typed(length), 0, 0, 0, 0}, length, "after stop");
    }
    {
        SCOPED_TRACE("recording into existing audio");
        OpenLayout(kLayout, 20);
        Select(10, 10);
        editor->cmdRecord_Click();
        RunCard(1000);
        const double hookEnd = at();
        editor->cmdSetHookEnd_Click(); // the hook end marked inside what is being recorded
        RunCard(1000);
        editor->cmdStop_Click();
        const double length = Length();
        EXPECT_NEAR(hookEnd, 11, 0.05);
        Markers want = ShiftedAfter(kLayout, 10, length - 20);
        want[4] = Typed(hookEnd);
        ExpectShown(want, length, "after stop");
        editor->AudioUndo();
        EXPECT_NEAR(Length(), 20, 0.001);
        EXPECT_NEAR(Held()[2], 18, 0.002) << "the extro of before the recording";
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// Damaged and unusual input: regions past the audio, markers of a damaged file far beyond it,
// zero-length regions, an undo across a save, a recording the sound card ends. The markers stay
// within the audio and in their pairs' order, nothing raises into Qt, and what is saved is
// what the window shows.
TEST_F(MarkersFollowTest, BadInputKeepsTheMarkersWithinTheAudioAndSavesWhatIsShown) {
    struct Row {
        const char* name;
        std::function<void()> run;
    };
    std::string path;
    auto openWith = [&](const Markers& m, double seconds) { path = OpenLayout(m, seconds); };
    const Row rows[] = {
        {"a region placed past the audio",
         [&] {
             openWith(kLayout, 20);
             PlaceRegion(3, S(30), S(5), false);
             Select(8, 12);
             editor->AudioCut();
         }},
        {"markers of a damaged file far past the audio",
         [&] {
             openWith({50, 70, 99, 60, 65, 80, 90}, 10);
             Select(2, 4);
             editor->AudioCut();
             editor->AudioUndo();
         }},
        {"zero-length regions",
         [&] {
             openWith({5, 5, 18, 7, 7, 14, 14}, 20);
             Select(4, 6);
             editor->AudioCut();
             editor->AudioUndo();
             editor->AudioRedo();
         }},
        {"an undo across a save",
         [&] {
             openWith(kLayout, 20);
             Select(8, 12);
             editor->AudioCut();
             ASSERT_TRUE(editor->SaveFile());
             editor->AudioUndo();
         }},
        {"a recording the sound card ends",
         [&] {
             openWith(kLayout, 20);
             Select(10, 10);
             editor->cmdRecord_Click();
             RunCard(1000);
             editor->cmdSetIntroEnd_Click();
             card->Break();
             RunCard(100);
             ASSERT_EQ(editor->ctlEditor->State(), audio::kStateIdle);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.run();
        const auto& item = *editor->cAudioInformation;
        const Markers held = Held();
        for (int m = 0; m < 7; ++m) {
            EXPECT_GE(held[m], 0) << kNames[m];
            EXPECT_LE(held[m], item.TotalLength + 0.0005) << kNames[m];
        }
        EXPECT_LE(held[0], held[1]);
        EXPECT_LE(held[3], held[4]);
        EXPECT_LE(held[5], held[6]);
        for (int i = 1; i <= editor->ctlEditor->Regions().Count(); ++i) {
            const audio::Region& r = editor->ctlEditor->Regions().At(i);
            EXPECT_LE(r.start + r.length, editor->ctlEditor->Length()) << "region " << r.tag;
        }
        // Saved and read back: the file holds what the boxes show.
        ASSERT_TRUE(editor->SaveFile());
        rozuzezer::cHardDiskItem reread;
        ASSERT_TRUE(reread.LoadFromWAVFile(path, 3));
        const Markers back = {reread.IntroStart(), reread.IntroEnd(), reread.Extro(), reread.HookStart,
                              reread.HookEnd,      reread.LoopStart,  reread.LoopEnd};
        platform::ui::MaskedTextBox* const shown[7] = {editor->mtxtIntroStart, editor->mtxtIntroEnd,
                                                       editor->mtxtExtro,      editor->mtxtHookStart,
                                                       editor->mtxtHookEnd,    editor->mtxtLoopStart,
                                                       editor->mtxtLoopEnd};
        for (int m = 0; m < 7; ++m) {
            // The file leaves out an extro at the very end; the reader gives it back as the end.
            if (m == 2 && back[m] == 0) continue;
            EXPECT_EQ(frmLumoEdit::TimeText(back[m]), shown[m]->Text()) << kNames[m];
        }
        EXPECT_EQ(ReadWav(path).Frames(), editor->ctlEditor->Length());
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// An extro at the end of the audio (within a tenth of a second) follows the end when audio is
// added there or the end comes nearer; one the edit carries with the audio stays where the
// audio took it, and undo and redo put it back exactly.
TEST_F(MarkersFollowTest, AnExtroAtTheEndFollowsTheEndAndOneCarriedWithTheAudioStaysThere) {
    struct Row {
        const char* name;
        double extro;
        std::function<void()> edit;
        double after;
    };
    auto pasteAt = [this](double at) {
        Select(0, 4);
        editor->AudioCopy();
        Select(at, at);
        editor->AudioPaste();
    };
    const Row rows[] = {
        {"audio added at the end", 19.95, [&] { pasteAt(20); }, 24},
        {"an extro short of the end", 19.8, [&] { pasteAt(20); }, 19.8},
        {"the end cut nearer", 19.95, [&] { Select(19.96, 20); editor->AudioCut(); }, 19.96},
        {"audio added before it", 19.95, [&] { pasteAt(10); }, 23.95},
        {"carried towards the old end", 17.95, [&] { pasteAt(10); }, 21.95},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Markers m = kLayout;
        m[2] = row.extro;
        OpenLayout(m, 20);
        row.edit();
        EXPECT_NEAR(Held()[2], row.after, 0.002);
        EXPECT_EQ(editor->mtxtExtro->Text(), frmLumoEdit::TimeText(Held()[2]));
        editor->AudioUndo();
        EXPECT_NEAR(Held()[2], row.extro, 0.002) << "undone";
        editor->AudioRedo();
        EXPECT_NEAR(Held()[2], row.after, 0.002) << "redone";
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// The three chains a new user's hands made, each from the main window's menus, saved, and read
// back with libsndfile and our reader.
TEST_F(MarkersFollowTest, UndoAndRedoThroughCutsFromTheFirstSampleGiveBackTheMarkersOfEachState) {
    // Cut from the first sample through the extro, then all of it, then two undos: each undo
    // gives back the markers its state showed. The extro of the 1 s left is where the cut put
    // it (0 s), not at the end, and then at 18 s again; the file keeps SEG1.
    {
        SCOPED_TRACE("through the extro, then all");
        const std::string path = OpenLayout(kLayout, 20);
        const auto timers = PostTimers(path);
        Select(0, 19);
        Menu("mnuCut");
        const Markers cut = Held();
        EXPECT_EQ(cut[2], 0) << "the extro went with its audio";
        Menu("mnuSelectAll");
        Menu("mnuCut");
        Menu("mnuUndo");
        ExpectShown(cut, 1, "one undo: the state after the first cut");
        EXPECT_EQ(Held(), cut);
        Menu("mnuUndo");
        ExpectShown(kLayout, 20, "two undos");
        ExpectSavedAsOpened(path, timers);
    }
    // Cut from the first sample through the hook in an item without a loop, record, two undos:
    // the hook is back, region and file timers too.
    {
        SCOPED_TRACE("through the hook, record");
        const Markers noLoop = {2, 3, 18, 9, 11, 0, 0};
        const std::string path = OpenLayout(noLoop, 20);
        ASSERT_EQ(editor->chkLoop->Value(), 0);
        const auto timers = PostTimers(path);
        Select(0, 12);
        Menu("mnuCut");
        EXPECT_EQ(Held()[4], 0) << "the hook went with its audio";
        editor->cmdRecord_Click();
        ASSERT_EQ(editor->ctlEditor->State(), audio::kStateRecording);
        RunCard(1000);
        editor->cmdStop_Click();
        ASSERT_GT(Length(), 8.5);
        Menu("mnuUndo");
        Menu("mnuUndo");
        ExpectShown(noLoop, 20, "two undos");
        Menu("mnuSave");
        EXPECT_EQ(PostTimers(path), timers);
        rozuzezer::cHardDiskItem back;
        ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
        EXPECT_NEAR(back.HookStart, 9, 0.002);
        EXPECT_NEAR(back.HookEnd, 11, 0.002);
    }
    // Cut from the first sample through the hook, or through the loop; undo, redo: redo gives
    // what the cut gave, and so does the file (no hook or loop of no length at the end).
    for (const double through : {12.0, 17.0}) {
        SCOPED_TRACE(through == 12 ? "through the hook, undo, redo" : "through the loop, undo, redo");
        const std::string path = OpenLayout(kLayout, 20);
        Select(0, through);
        Menu("mnuCut");
        const Markers cut = Held();
        const double length = Length();
        Menu("mnuSave");
        const auto timers = PostTimers(path);
        Menu("mnuUndo");
        ExpectShown(kLayout, 20, "undone");
        Menu("mnuRedo");
        ExpectShown(cut, length, "redone");
        EXPECT_EQ(Held(), cut);
        Menu("mnuSave");
        EXPECT_EQ(PostTimers(path), timers) << "the file as the cut saved it";
        for (const auto& [usage, at] : PostTimers(path))
            EXPECT_LT(at, S(length) - S(0.5)) << usage << " at the end of the audio";
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

namespace {

// What a state of the window shows of its markers: the seven values (the loop's while the
// Loop option is ticked, the loop kept aside while it is not), when each was last set by hand
// (0: never), and the sample its region edge stands on (-1: no region holds it); the tick, and
// when it was last ticked or unticked.
struct MarkerState {
    std::array<float, 7> value{};
    std::array<std::uint64_t, 7> hand{};
    std::array<std::int64_t, 7> at{};
    bool tick = false;
    std::uint64_t tickHand = 0;
};

std::int64_t MapThrough(std::int64_t p, std::int64_t at, std::int64_t removed, std::int64_t inserted) {
    if (p <= at) return p;
    if (p >= at + removed) return p - removed + inserted;
    return at + std::llround(static_cast<double>(p - at) * static_cast<double>(inserted) / static_cast<double>(removed));
}

// The chains run in shards, each a test of its own with a seed of its own, so that a parallel
// test run takes them side by side.
class MarkerChainsTest : public MarkersFollowTest, public ::testing::WithParamInterface<int> {};

} // namespace

#ifndef MARKER_CHAINS_PER_SHARD
#define MARKER_CHAINS_PER_SHARD 150
#endif

// Random chains of every edit the window offers, anywhere (from the first sample, to the last,
// all of it, the emptied item refilled by a paste, a file or a recording on the card), with
// undos and redos between, markers set by hand (a region dragged, a time typed, a Set press
// on a selection) and the Loop option ticked and unticked; each chain then redoes to the top,
// undoes everything and redoes everything.
// The model: a step keeps the markers of before it and of after it as the window showed them;
// undo and redo show exactly those, except a marker set by hand since the step was made, which
// is carried through the step's splice to the sample its audio went to (the pair it breaks
// follows it, as its box's order rule would). The tick is the user's alone: undo and redo
// never change it, and the loop they give back goes into the item while ticked and aside while
// not. A loop kept aside moves with the audio through every edit, as a region would. Every chain's end is saved now and then and read
// back with libsndfile and our reader. The item is an 8 kHz one with the same layout in seconds:
// the markers are the same, its edits, effects and recordings a fraction of the work.
// MARKER_CHAINS runs that many chains in each shard, MARKER_SEED other seeds (shard n takes
// MARKER_SEED + n): MARKER_CHAINS=5000 MARKER_SEED=7 --gtest_filter='*RandomChains*/0'.
TEST_P(MarkerChainsTest, RandomChainsOfEveryEditGiveBackEachStatesMarkersOnUndoAndRedo) {
    constexpr int kRate = 8000, kChannels = 2;
    auto R = [](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * kRate)); };
    const char* const chainsText = std::getenv("MARKER_CHAINS");
    const char* const seedText = std::getenv("MARKER_SEED");
    const int chains = chainsText ? std::max(1, std::atoi(chainsText)) : MARKER_CHAINS_PER_SHARD;
    const std::uint32_t base = seedText ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20261212u;
    const std::uint32_t seed = base + static_cast<std::uint32_t>(GetParam());
    std::mt19937 random(seed);
    auto uniform = [&](std::int64_t lo, std::int64_t hi) {
        return hi <= lo ? lo : std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    const std::string inserted = dir / "inserted.wav";
    WriteWav(inserted, 1.5, kChannels, Tone, kRate);
    auto& regions = editor->ctlEditor->Regions();
    auto& view = editor->ctlEditor->View();
    platform::ui::MaskedTextBox* const markerBoxes[7] = {editor->mtxtIntroStart, editor->mtxtIntroEnd, editor->mtxtExtro,
                                                   editor->mtxtHookStart,  editor->mtxtHookEnd,  editor->mtxtLoopStart,
                                                   editor->mtxtLoopEnd};
    // The markers each region holds: intro, extro, hook, loop.
    const int held[4][2] = {{0, 1}, {2, 2}, {3, 4}, {5, 6}};
    std::uint64_t clock = 0;
    std::array<std::uint64_t, 7> hand{};
    std::uint64_t tickHand = 0;
    auto observe = [&] {
        MarkerState s;
        const Markers now = Held();
        for (int m = 0; m < 7; ++m) s.value[static_cast<std::size_t>(m)] = static_cast<float>(now[m]);
        s.tick = editor->chkLoop->Value() != 0;
        s.tickHand = tickHand;
        if (!s.tick) std::tie(s.value[5], s.value[6]) = editor->KeptLoop();
        s.hand = hand;
        s.at.fill(-1);
        for (int i = 1; i <= regions.Count(); ++i) {
            const audio::Region& r = regions.At(i);
            const int tag = std::atoi(r.tag.c_str());
            if (tag < 1 || tag > 4) continue;
            s.at[static_cast<std::size_t>(held[tag - 1][0])] = r.start;
            if (tag != 2) s.at[static_cast<std::size_t>(held[tag - 1][1])] = r.start + r.length;
        }
        return s;
    };
    struct Step {
        std::int64_t at, removed, inserted;
        std::uint64_t made;
        MarkerState before, after;
    };

    // Every chain starts from a copy of the one item.
    const std::string layout = OpenLayout(kLayout, 20, kRate, kChannels);
    // The chains check what the window holds, not what it paints: the waveform stays unpainted,
    // and so does the window, whose repaints (the progress panel, each detail refresh) were
    // most of a chain's time.
    editor->ctlEditor->Waveform().setVisible(false);
    main->setUpdatesEnabled(false);
    for (int chain = 0; chain < chains; ++chain) {
        SCOPED_TRACE("chain " + std::to_string(chain) + " of seed " + std::to_string(seed) + " (MARKER_SEED=" +
                     std::to_string(seed) + " on shard 0 runs it again)");
        std::string log;
        const std::string path = dir / ("chain" + std::to_string(chain % 2) + ".wav");
        std::filesystem::copy_file(layout, path, std::filesystem::copy_options::overwrite_existing);
        editor->bEdited_ = false;
        ASSERT_TRUE(editor->OpenFile(path));
        ASSERT_TRUE(editor->AudioOpen());
        editor->bEdited_ = false;
        editor->bAudioEdited = false;
        hand = {};
        tickHand = 0;
        std::vector<Step> steps;
        std::size_t done = 0;
        Select(1, 3);
        editor->AudioCopy();

        // Everything a state must show: the item within its audio, the boxes and regions as the
        // item holds them, the hook's region while a hook end is set, the loop's while ticked.
        auto checkShown = [&](const char* what) {
            SCOPED_TRACE(log + " | " + what);
            const auto& item = *editor->cAudioInformation;
            const double length = Length();
            ASSERT_NEAR(item.TotalLength, length, 0.001);
            ASSERT_EQ(editor->lblLength->Caption(), frmLumoEdit::TimeText(item.TotalLength));
            const Markers now = Held();
            // While unticked the item holds no loop: a save writes none.
            if (editor->chkLoop->Value() == 0) {
                ASSERT_EQ(now[5], 0) << "loop start while unticked";
                ASSERT_EQ(now[6], 0) << "loop end while unticked";
            }
            for (int m = 0; m < 7; ++m) {
                ASSERT_EQ(markerBoxes[m]->Text(), frmLumoEdit::TimeText(std::max(0.0, now[m]))) << kNames[m];
                // A region's end is taken as its length plus its start, each in milliseconds.
                ASSERT_LE(now[m], item.TotalLength + 0.0015) << kNames[m];
                ASSERT_GE(now[m], m >= 5 ? -1 : 0) << kNames[m];
            }
            for (int tag = 1; tag <= 4; ++tag) {
                const audio::Region* r = RegionOf(tag);
                const bool wanted = tag == 3 ? now[4] > 0 : tag == 4 ? editor->chkLoop->Value() != 0 : true;
                // A hook an edit swallowed at the start may keep its region there, of no length,
                // until the regions are next drawn from the markers.
                if (!(tag == 3 && r && !wanted)) {
                    ASSERT_EQ(r != nullptr, wanted) << "region " << tag;
                }
                if (!r) continue;
                ASSERT_LE(r->start + r->length, editor->ctlEditor->Length()) << "region " << tag;
                const std::int64_t edges[2] = {r->start, r->start + r->length};
                // A pair out of order, which no region can show, comes from the box rules: audio too
                // short for a loop's end (4.6 s) but not for its start, or an order rule copying a
                // box's text onto the same text while the markers differ below a hundredth.
                const bool outOfOrder = tag != 2 && now[held[tag - 1][1]] < now[held[tag - 1][0]];
                for (int k = 0; k < (tag == 2 || outOfOrder ? 1 : 2); ++k) {
                    const double marker = std::max(0.0, now[held[tag - 1][k]]);
                    // In milliseconds, and a region's end is its length plus its start, each rounded.
                    ASSERT_NEAR(static_cast<double>(view.SamplesToMs(edges[k])), marker * 1000, 1.5)
                        << "region " << tag << " edge " << k;
                }
            }
        };
        // After an undo or redo of `s`: the state's set, with the markers set by hand since the
        // step carried from where they stood (`was`).
        auto checkGivenBack = [&](const Step& s, bool back, const MarkerState& was, const char* what) {
            SCOPED_TRACE(log + " | " + what);
            MarkerState want = back ? s.before : s.after;
            // The tick stays as the user left it (it only ever changes by hand).
            ASSERT_LE(want.tickHand, was.tickHand);
            want.tick = was.tick;
            want.tickHand = was.tickHand;
            std::array<bool, 7> carried{};
            for (std::size_t m = 0; m < 7; ++m) {
                if (was.hand[m] <= s.made) continue;
                carried[m] = true;
                want.hand[m] = was.hand[m];
                want.value[m] = was.value[m];
                if (was.value[m] <= 0) continue;
                // A loop kept aside has no region: it is carried from its own time.
                const bool aside = m >= 5 && !was.tick;
                if (!aside) {
                    ASSERT_GE(was.at[m], 0) << kNames[m] << " has no region edge";
                }
                // The end of a pair the box rules left out of order (below a hundredth) has no
                // region edge of its own: it is carried from its own time.
                const bool endBeforeStart = (m == 1 || m == 4 || m == 6) && was.value[m] < was.value[m - 1];
                const std::int64_t from =
                    endBeforeStart || aside ? view.MsToSamples(was.value[m] * 1000.0) : was.at[m];
                want.at[m] = back ? MapThrough(from, s.at, s.inserted, s.removed)
                                  : MapThrough(from, s.at, s.removed, s.inserted);
                want.value[m] = static_cast<float>(static_cast<double>(view.SamplesToMs(want.at[m])) / 1000.0);
            }
            const std::pair<int, int> order[] = {{0, 1}, {1, 2}, {0, 1}, {3, 4}, {5, 6}};
            for (const auto& [a, b] : order) {
                const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
                if (want.value[ua] <= want.value[ub] || carried[ua] == carried[ub]) continue;
                const std::size_t from = carried[ua] ? ua : ub, to = carried[ua] ? ub : ua;
                want.value[to] = want.value[from];
                want.at[to] = want.at[from];
                carried[to] = true;
            }
            const MarkerState now = observe();
            ASSERT_EQ(now.tick, want.tick) << "the tick";
            for (std::size_t m = 0; m < 7; ++m) {
                if (!carried[m]) {
                    ASSERT_EQ(now.value[m], want.value[m]) << kNames[m] << ": the state's own";
                } else if (want.value[m] > 0) {
                    ASSERT_NEAR(now.value[m], want.value[m], 0.0015) << kNames[m] << ": carried";
                    // The end of a pair left out of order ends a region of no length at its start.
                    const bool endBeforeStart = (m == 1 || m == 4 || m == 6) && want.value[m] < want.value[m - 1];
                    const std::int64_t edge = endBeforeStart ? std::max(want.at[m], want.at[m - 1]) : want.at[m];
                    if (now.at[m] >= 0) {
                        ASSERT_NEAR(static_cast<double>(now.at[m]), static_cast<double>(edge), 2) << kNames[m];
                    }
                } else {
                    ASSERT_EQ(now.value[m], want.value[m]) << kNames[m] << ": unset";
                }
            }
            hand = want.hand;
        };
        auto undo = [&] {
            if (done == 0) return;
            const MarkerState was = observe();
            Menu("mnuUndo");
            const Step& s = steps[--done];
            log += " undo";
            checkGivenBack(s, true, was, "undo");
            checkShown("undo");
        };
        auto redo = [&] {
            if (done == steps.size()) return;
            const MarkerState was = observe();
            Menu("mnuRedo");
            const Step& s = steps[done++];
            log += " redo";
            checkGivenBack(s, false, was, "redo");
            checkShown("redo");
        };
        // Runs an edit; when it made a step, the step is kept with the splice the edit made.
        auto edit = [&](const std::string& name, const std::function<void()>& run, std::int64_t at,
                        std::int64_t removed, bool sameLength) {
            const MarkerState before = observe();
            const std::uint64_t stepBefore = editor->ctlEditor->CurrentStep();
            const std::int64_t lengthBefore = editor->ctlEditor->Length();
            log += " " + name;
            run();
            if (editor->ctlEditor->CurrentStep() == stepBefore) return;
            const std::int64_t grown = editor->ctlEditor->Length() - lengthBefore;
            Step s{at, sameLength ? 0 : removed, sameLength ? 0 : removed + grown, ++clock, before, {}};
            steps.resize(done);
            s.after = observe();
            // A loop kept aside went with its audio, as its region would have.
            for (std::size_t m = 5; m < 7 && !before.tick; ++m) {
                SCOPED_TRACE(log);
                if (before.value[m] <= 0) {
                    ASSERT_EQ(s.after.value[m], before.value[m]) << kNames[m] << " kept aside, unset";
                    continue;
                }
                const std::int64_t went =
                    MapThrough(view.MsToSamples(before.value[m] * 1000.0), s.at, s.removed, s.inserted);
                ASSERT_NEAR(s.after.value[m] * kRate, static_cast<double>(went), kRate * 0.0015)
                    << kNames[m] << " kept aside";
            }
            steps.push_back(s);
            ++done;
            checkShown(name.c_str());
        };
        auto selectSamples = [&](std::int64_t a, std::int64_t b) {
            view.SetSelectionShown(true);
            view.SetSelectionStart(a);
            view.SetSelectionEnd(b);
            view.SetPosition(a);
        };
        // A range anywhere, often from the first sample, to the last, or all of it.
        auto range = [&](std::int64_t length) {
            const int kind = static_cast<int>(uniform(0, 9));
            std::int64_t a = uniform(0, length - 1), b = uniform(a + 1, length);
            if (kind == 0) a = 0, b = length;
            else if (kind <= 2) a = 0;
            else if (kind <= 4) b = length;
            return std::make_pair(a, b);
        };
        auto point = [&](std::int64_t length) {
            const int kind = static_cast<int>(uniform(0, 9));
            return kind == 0 ? 0 : kind == 1 ? length : uniform(0, length);
        };
        auto record = [&](std::int64_t from, std::int64_t to) {
            edit(
                "record",
                [&] {
                    if (from == to) {
                        view.SetSelectionShown(false);
                        view.SetSelectionStart(from);
                        view.SetSelectionEnd(from);
                        view.SetPosition(from);
                    } else {
                        selectSamples(from, to);
                    }
                    editor->cmdRecord_Click();
                    ASSERT_EQ(editor->ctlEditor->State(), audio::kStateRecording);
                    RunCard(static_cast<double>(uniform(4, 40) * 25));
                    editor->cmdRecord_Click();
                },
                from, to - from, false);
        };

        for (int action = 0; action < 12; ++action) {
            const std::int64_t length = editor->ctlEditor->Length();
            const int roll = static_cast<int>(uniform(0, 99));
            if (roll < 15) {
                undo();
            } else if (roll < 25) {
                redo();
            } else if (roll < 31) {
                // The Loop option clicked: unticked, the loop goes aside as it is; ticked, the
                // loop kept aside comes back through the loop boxes (a rule's doing, not a
                // marker set by hand).
                const MarkerState was = observe();
                log += was.tick ? " untick" : " tick";
                editor->chkLoop->click();
                tickHand = ++clock;
                const MarkerState now = observe();
                ASSERT_NE(now.tick, was.tick) << log;
                if (was.tick) {
                    ASSERT_EQ(now.value, was.value) << log << ": the loop goes aside as it was";
                } else {
                    const auto& item = *editor->cAudioInformation;
                    for (std::size_t m = 5; m < 7; ++m) {
                        // Within a hundredth of where it was kept, or within the loop's limits
                        // (audio too short for a loop's end pulls its start to the shortest).
                        const double lowest = m == 5 ? 4.5 : 4.6;
                        if (was.value[m] <= 0 || item.TotalLength < 4.6) continue;
                        const double kept = std::clamp<double>(was.value[m], lowest, item.TotalLength);
                        if (was.value[5] > was.value[6]) continue; // the order rule moved it
                        ASSERT_NEAR(now.value[m], kept, 0.0101) << log << " " << kNames[m];
                    }
                }
                checkShown(was.tick ? "untick" : "tick");
            } else if (length == 0) {
                // The emptied item: audio comes back by a paste, a file or a recording.
                const int how = static_cast<int>(uniform(0, 2));
                if (how == 0) {
                    edit("paste into the emptied item", [&] { Menu("mnuPaste"); }, 0, 0, false);
                } else if (how == 1) {
                    edit("insert into the emptied item",
                         [&] {
                             dialogs->AnswerFile(inserted);
                             Menu("mnuInsertFile");
                         },
                         0, 0, false);
                } else {
                    record(0, 0);
                }
            } else if (roll < 38) {
                // A marker set by hand: a region dragged, a time typed, a Set press on a selection.
                // The markers set by hand are those the drag, the typed time or the Set press
                // moved (the order rules' moves included).
                const MarkerState was = observe();
                const int how = static_cast<int>(uniform(0, 2));
                if (how == 0) {
                    int tag = static_cast<int>(uniform(1, 4));
                    if (!RegionOf(tag)) tag = 1;
                    // A drag runs no order rule: the user keeps the intro before the extro, and
                    // the loop past its shortest start.
                    const Markers now = Held();
                    const std::int64_t lo = tag == 2 ? R(now[1]) : tag == 4 ? R(4.6) : 0;
                    const std::int64_t hi = tag == 1 ? std::min(length, R(now[2])) : length;
                    if (hi - lo < R(0.01)) continue;
                    std::int64_t a = uniform(lo, hi), b = uniform(a, hi);
                    if (tag == 2) b = a;
                    log += " drag " + std::to_string(tag);
                    PlaceRegion(tag, a, b - a, true);
                } else if (how == 1) {
                    int m = static_cast<int>(uniform(0, 6));
                    if (m >= 5 && editor->chkLoop->Value() == 0) m -= 5;
                    const double t = static_cast<double>(uniform(0, length)) / kRate;
                    log += " type " + std::string(kNames[m]);
                    markerBoxes[m]->SetText(frmLumoEdit::TimeText(t));
                } else {
                    const auto picked = range(length);
                    const std::int64_t a = picked.first, b = picked.second;
                    if (a == 0) continue; // from the first sample a Set press plays instead
                    selectSamples(a, b);
                    const int pair = static_cast<int>(uniform(0, 2));
                    log += " set " + std::to_string(pair);
                    if (pair == 0) editor->cmdSetIntroStart_Click();
                    else if (pair == 1) editor->cmdSetHookStart_Click();
                    else if (editor->chkLoop->Value() != 0) editor->cmdSetLoopStart_Click();
                    else continue;
                }
                const MarkerState now = observe();
                for (std::size_t m = 0; m < 7; ++m)
                    if (now.value[m] != was.value[m]) hand[m] = ++clock;
                checkShown("set by hand");
            } else {
                const int kind = static_cast<int>(uniform(0, 10));
                const auto picked = range(length);
                const std::int64_t a = picked.first, b = picked.second;
                const std::int64_t p = point(length);
                const bool tooLong = length > R(60);
                if (kind == 0 || (tooLong && kind <= 4)) {
                    edit("cut", [&] { selectSamples(a, b); Menu("mnuCut"); }, a, b - a, false);
                } else if (kind == 1) {
                    edit("delete", [&] { selectSamples(a, b); Menu("mnuDeleteSelection"); }, a, b - a, false);
                } else if (kind == 2) {
                    edit("empty", [&] { Menu("mnuSelectAll"); Menu(uniform(0, 1) ? "mnuCut" : "mnuDeleteSelection"); }, 0,
                         length, false);
                } else if (kind == 3) {
                    edit("paste", [&] { selectSamples(p, p); Menu("mnuPaste"); }, p, 0, false);
                } else if (kind == 4) {
                    edit("mix paste",
                         [&] {
                             selectSamples(p, p);
                             TransformAnswers(nullptr);
                             Menu("mnuMixPaste");
                         },
                         length, 0, false);
                } else if (kind == 5) {
                    edit("silence",
                         [&] {
                             selectSamples(p, p);
                             InputAnswer(std::to_string(uniform(1, 30) / 10.0));
                             editor->ProcessAudioButton("silence");
                         },
                         p, 0, false);
                } else if (kind == 6) {
                    static const char* const kEffects[] = {"amplify", "fadein", "fadeout", "reverse", "normalise"};
                    const char* effect = kEffects[uniform(0, 4)];
                    edit(effect,
                         [&] {
                             selectSamples(a, b);
                             // Only the level effects ask for their level.
                             if (effect[0] == 'a' || effect[0] == 'n') TransformAnswers(nullptr);
                             editor->ProcessAudioButton(effect);
                         },
                         a, 0, true);
                } else if (kind == 7) {
                    const std::int64_t to = std::min(length, a + std::max<std::int64_t>(R(0.2), std::min(b - a, R(3))));
                    if (to - a < R(0.2)) continue;
                    char text[32];
                    std::snprintf(text, sizeof text, "%.3f",
                                  static_cast<double>(to - a) / kRate * static_cast<double>(uniform(50, 200)) / 100.0);
                    const std::string typed = text;
                    edit("stretch",
                         [&] {
                             selectSamples(a, to);
                             TransformAnswers([typed](frmLumoEditTransform& d) { d.txtStretchNewLength->SetText(typed); });
                             editor->ProcessAudioButton("timestretch");
                         },
                         a, to - a, false);
                } else if (kind == 8) {
                    if (uniform(0, 1)) record(p, p);
                    else record(a, b);
                } else {
                    edit("insert file",
                         [&] {
                             selectSamples(p, p);
                             dialogs->AnswerFile(inserted);
                             Menu("mnuInsertFile");
                         },
                         p, 0, false);
                }
            }
            if (HasFatalFailure()) return;
        }
        while (done < steps.size() && !HasFatalFailure()) redo();
        while (done > 0 && !HasFatalFailure()) undo();
        while (done < steps.size() && !HasFatalFailure()) redo();
        if (HasFatalFailure()) return;

        // Saved now and then: libsndfile and our reader find what the window shows.
        if (chain % 8 != 0) continue;
        SCOPED_TRACE(log + " | saved");
        Menu("mnuSave");
        const auto& item = *editor->cAudioInformation;
        const double length = Length();
        ASSERT_EQ(ReadWav(path).Frames(), editor->ctlEditor->Length());
        std::map<std::string, std::int32_t> timers;
        for (const auto& [usage, at] : PostTimers(path)) timers[usage] = at;
        const Markers now = Held();
        const std::pair<const char*, int> written[] = {{"INT1", 0}, {"INT3", 1}, {"SEG1", 2}, {"MRK1", 3},
                                                       {"MRK2", 4}, {"MRK3", 5}, {"MRK4", 6}};
        for (const auto& [usage, m] : written) {
            // A marker at the start may be left out; an extro at the end is written as none,
            // and so is a loop while unticked, a loop or a hook without an end.
            const bool none = now[m] <= 0 || (m == 2 && (now[m] >= length - 0.001 || now[2] < now[1])) ||
                              (m >= 5 && (editor->chkLoop->Value() == 0 || now[6] <= 0)) || (m == 3 && now[4] <= 0);
            // A loop is written exactly when the option is ticked.
            if (m >= 5 && editor->chkLoop->Value() == 0) {
                ASSERT_EQ(timers.count(usage), 0u) << usage;
            }
            if (none) continue;
            ASSERT_EQ(timers.count(usage), 1u) << usage;
            EXPECT_NEAR(timers[usage], now[m] * kRate, kRate / 1000.0) << usage; // a millisecond
        }
        rozuzezer::cHardDiskItem back;
        ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
        const Markers read = {back.IntroStart(), back.IntroEnd(), back.Extro(), back.HookStart,
                              back.HookEnd,      back.LoopStart,  back.LoopEnd};
        if (editor->chkLoop->Value() == 0) {
            EXPECT_EQ(read[5], 0);
            EXPECT_EQ(read[6], 0);
        }
        for (int m = 0; m < 7; ++m) {
            // An extro at the end or at 0 is written as none and read back as the end; a file
            // holds no extro before the intro's end.
            if (m == 2 && (now[m] >= length - 0.001 || now[m] <= 0 || now[2] < now[1])) continue;
            if (m >= 5 && (item.LoopStart <= 0 || item.LoopEnd <= 0)) continue;
            // The file holds samples: what reads back is within a millisecond of what was shown.
            EXPECT_NEAR(std::max(0.0, read[m]), std::max(0.0, now[m]), 0.0015) << kNames[m];
        }
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

INSTANTIATE_TEST_SUITE_P(Shards, MarkerChainsTest, ::testing::Range(0, 8));

namespace {

// 20 s of tone as another playout program writes it: its producer and its own post timers.
void WriteTheirWav(const std::string& path, const std::vector<std::pair<std::string, std::int32_t>>& timers) {
    using CartInfo = SF_CART_INFO_VAR(1024);
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    auto cart = std::make_unique<CartInfo>();
    std::memset(cart.get(), 0, sizeof(CartInfo));
    std::memcpy(cart->version, "0101", 4);
    std::memcpy(cart->title, "Their promo", 11);
    std::memcpy(cart->producer_app_id, "OtherPlayout", 12);
    for (std::size_t i = 0; i < 8; ++i) {
        std::memcpy(cart->post_timers[i].usage, i < timers.size() ? timers[i].first.data() : "    ", 4);
        cart->post_timers[i].value = i < timers.size() ? timers[i].second : -1;
    }
    ASSERT_EQ(sf_command(f, SFC_SET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
    std::vector<float> tone(static_cast<std::size_t>(20 * 44100 * 2));
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(Tone(static_cast<std::int64_t>(i / 2), 0));
    sf_writef_float(f, tone.data(), 20 * 44100);
    sf_close(f);
}

} // namespace

// Another producer's file with its own timers, markers set through the window and saved: every
// timer it held is written back or named in the question first; No (the default) leaves the
// file as it was, Yes writes what the question said, and the file reads back as the window shows.
TEST_F(MarkersFollowTest, AnotherProducersTimersAreWrittenBackOrNamedBeforeTheSave) {
    using Timers = std::vector<std::pair<std::string, std::int32_t>>;
    const Timers four = {{"TALs", 44100}, {"TALe", 88200}, {"MRK3", 132300}, {"MRK4", 176400}};
    struct Case {
        const char* what;
        Timers theirs;
        bool intro, loop;
        std::vector<std::string> named;
        Timers written;
    };
    const Case cases[] = {
        {"ours and their outro fill the eight slots", {{"OUT ", S(17)}, {"TALe", 88200}}, true, true,
         {"no room for the timer \"TALe\" that OtherPlayout stored at 2.000 s"},
         {{"INT1", S(2)}, {"INT3", S(3)}, {"SEG1", S(18)}, {"OUT1", S(17)}, {"MRK1", S(9)}, {"MRK2", S(11)},
          {"MRK3", S(14)}, {"MRK4", S(16)}}},
        {"intro, extro, hook and loop set", four, true, true,
         {"no room for the timer \"TALe\"", "the timer \"MRK3\" that OtherPlayout stored at 3.000 s, which would read",
          "the timer \"MRK4\" that OtherPlayout stored at 4.000 s, which would read"},
         {{"INT1", S(2)}, {"INT3", S(3)}, {"SEG1", S(18)}, {"MRK1", S(9)}, {"MRK2", S(11)}, {"MRK3", S(14)},
          {"MRK4", S(16)}, {"TALs", 44100}}},
        {"a hook alone", four, false, false, {"the timer \"MRK3\"", "the timer \"MRK4\""},
         {{"MRK1", S(9)}, {"MRK2", S(11)}, {"TALs", 44100}, {"TALe", 88200}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / ("theirs" + std::to_string(++n) + ".wav");
        WriteTheirWav(path, c.theirs);
        editor->bEdited_ = false;
        ASSERT_TRUE(editor->OpenFile(path));
        ASSERT_TRUE(editor->AudioOpen());
        audiotest::BringIntoMemory(*editor->ctlEditor);
        boxes->Clear();
        if (c.intro) {
            editor->mtxtIntroStart->SetText("00:00:02.00");
            editor->mtxtIntroEnd->SetText("00:00:03.00");
            editor->mtxtExtro->SetText("00:00:18.00");
        }
        editor->mtxtHookStart->SetText("00:00:09.00");
        editor->mtxtHookEnd->SetText("00:00:11.00");
        if (c.loop) {
            editor->chkLoop->click();
            editor->mtxtLoopStart->SetText("00:00:14.00");
            editor->mtxtLoopEnd->SetText("00:00:16.00");
        }
        const std::string before = testsupport::ReadFile(path);
        Menu("mnuSave");
        ASSERT_EQ(boxes->Shown().size(), 1u) << "asked before the file changes";
        const platform::MessageRequest asked = boxes->Shown().back();
        EXPECT_EQ(asked.defaultButton, 2) << "No is the default";
        std::size_t from = 0;
        for (const std::string& name : c.named) {
            const std::size_t at = asked.text.find("- " + name, from);
            EXPECT_NE(at, std::string::npos) << name << "\n" << asked.text;
            from = at == std::string::npos ? from : at;
        }
        EXPECT_EQ(testsupport::ReadFile(path), before) << "unanswered, the default keeps the file as it was";
        EXPECT_TRUE(editor->bEdited());

        boxes->Answer(platform::MsgResult::Yes);
        Menu("mnuSave");
        EXPECT_FALSE(editor->bEdited());
        EXPECT_EQ(PostTimers(path), c.written) << "libsndfile reads what the question said";
        rozuzezer::cHardDiskItem back;
        ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
        EXPECT_NEAR(back.HookStart, 9, 0.002);
        EXPECT_NEAR(back.HookEnd, 11, 0.002);
        EXPECT_NEAR(back.LoopEnd, c.loop ? 16 : 0, 0.002) << "their timers are not read as our loop";
        EXPECT_TRUE(back.MarkersLeftOut(3).empty());
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// Another producer's timers are points of its audio: a cut before one moves it, a cut that ends
// or starts at it leaves it at the cut, a cut over it takes it with its audio, and a Save As at
// another rate puts it on the same audio at that rate.
TEST_F(MarkersFollowTest, AnotherProducersTimersMoveWithTheAudio) {
    const std::string path = dir / "theirs.wav";
    WriteTheirWav(path, {{"TALs", S(2)}, {"TALe", S(5)}, {"XFDs", S(12)}, {"EOM ", S(20)}});
    ASSERT_TRUE(editor->OpenFile(path));
    ASSERT_TRUE(editor->AudioOpen());
    audiotest::BringIntoMemory(*editor->ctlEditor);
    using Timers = std::vector<std::pair<std::string, std::int32_t>>;
    auto expect = [&](const std::string& file, const Timers& want, const char* what) {
        SCOPED_TRACE(what);
        const Timers t = PostTimers(file);
        ASSERT_EQ(t.size(), want.size()) << ::testing::PrintToString(t);
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].first, want[i].first);
            EXPECT_NEAR(t[i].second, want[i].second, 1) << t[i].first;
        }
    };
    Select(0.5, 1.5);
    editor->AudioCut();
    ASSERT_TRUE(editor->SaveFile());
    expect(path, {{"TALs", S(1)}, {"TALe", S(4)}, {"XFDs", S(11)}, {"EOM ", S(19)}}, "a cut before them");
    // A cut that ends at a timer, one over a timer, one that starts at a timer.
    Select(0.5, 1);
    editor->AudioCut();
    Select(2, 4);
    editor->AudioCut();
    Select(8.5, 10);
    editor->AudioCut();
    // The timer whose audio goes is named first; No keeps the file as it was.
    boxes->Clear();
    const std::string before = testsupport::ReadFile(path);
    EXPECT_FALSE(editor->SaveFile());
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_NE(boxes->Shown()[0].text.find("- the timer \"TALe\" that OtherPlayout stored at 4.000 s, whose audio has been cut"),
              std::string::npos)
        << boxes->Shown()[0].text;
    EXPECT_EQ(testsupport::ReadFile(path), before);
    boxes->Answer(platform::MsgResult::Yes);
    ASSERT_TRUE(editor->SaveFile());
    ASSERT_NEAR(Length(), 15, 0.001);
    expect(path, {{"TALs", S(0.5)}, {"XFDs", S(8.5)}, {"EOM ", S(15)}}, "cuts at them and over one");
    rozuzezer::cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
    EXPECT_TRUE(back.MarkersLeftOut(3).empty());

    // Saved at half the rate: the same audio, half the samples.
    lumoedit::AudioSettings().AudioAllowOtherFormat = 0;
    lumoedit::AudioSettings().AudioFormat()->SetSamplesPerSec(22050);
    lumoedit::AudioSettings().AudioFormat()->SetChannels(2);
    const std::string half = dir / "theirs at 22050.wav";
    ASSERT_TRUE(editor->SaveAsFile(half, false));
    ASSERT_EQ(ReadWav(half).rate, 22050);
    expect(half, {{"TALs", S(0.5) / 2}, {"XFDs", S(8.5) / 2}, {"EOM ", S(15) / 2}}, "saved at another rate");
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// The file's second intro time and its second and third extro times have no boxes, but move
// with the audio through every edit as the outros do, come back with undo, and are never
// written past the end of the audio.
TEST_F(MarkersFollowTest, TheFilesSecondIntroAndExtroTimesMoveWithTheAudio) {
    const std::string path = Open(10, 2, Tone, [](rozuzezer::cHardDiskItem& item) {
        item.SetIntroEx(2, 2);
        item.SetExtroEx(2, 6);
        item.SetExtroEx(3, 7);
    });
    const auto& item = *editor->cAudioInformation;
    auto timers = [&] {
        std::map<std::string, std::int32_t> t;
        for (const auto& [usage, at] : PostTimers(path)) t[usage] = at;
        return t;
    };
    auto expect = [&](double intro2, double extro2, double extro3, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_NEAR(item.IntroEx(2), intro2, 0.001);
        EXPECT_NEAR(item.ExtroEx(2), extro2, 0.001);
        EXPECT_NEAR(item.ExtroEx(3), extro3, 0.001);
        ASSERT_TRUE(editor->SaveFile());
        const auto t = timers();
        EXPECT_NEAR(t.at("INT2"), S(intro2), 1);
        EXPECT_NEAR(t.at("SEG2"), S(extro2), 1);
        EXPECT_NEAR(t.at("SEG3"), S(extro3), 1);
        for (const auto& [usage, at] : t) EXPECT_LE(at, S(Length())) << usage << " past the end";
    };
    // Before them: all three move.
    Select(1, 1.5);
    editor->AudioCut();
    expect(1.5, 5.5, 6.5, "a cut before them");
    // At their place: each cut over its time goes to where the cut was; the later ones follow.
    Select(1, 2);
    editor->AudioCut();
    expect(1, 4.5, 5.5, "a cut over the second intro time");
    Select(4, 5);
    editor->AudioCut();
    expect(1, 4, 4.5, "a cut over the second extro time");
    // Undo gives back the times of before.
    editor->AudioUndo();
    expect(1, 4.5, 5.5, "undone");
    // All the audio after 0.85 s cut: none is past the end.
    Select(0.85, Length());
    editor->AudioCut();
    ASSERT_TRUE(editor->SaveFile());
    for (const auto& [usage, at] : timers()) EXPECT_LE(at, S(0.85)) << usage << " past the end";
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// The loop kept aside while the option is off comes back exactly when it is ticked again, not
// as the boxes round it to the hundredth.
TEST_F(MarkersFollowTest, TickingLoopAgainBringsBackTheKeptLoopToItsSample) {
    const std::string path = Open(20, 2, Tone, [](rozuzezer::cHardDiskItem& item) {
        item.LoopStart = 14.00371f;
        item.LoopEnd = 16.00629f;
    });
    ASSERT_EQ(editor->chkLoop->Value(), 1);
    const float start = editor->cAudioInformation->LoopStart, end = editor->cAudioInformation->LoopEnd;
    ASSERT_NEAR(start, 14.00371, 1e-5);
    editor->chkLoop->click();
    EXPECT_EQ(editor->cAudioInformation->LoopEnd, 0.0f);
    editor->chkLoop->click();
    EXPECT_EQ(editor->cAudioInformation->LoopStart, start);
    EXPECT_EQ(editor->cAudioInformation->LoopEnd, end);
    EXPECT_EQ(editor->mtxtLoopStart->Text(), "00:00:14.00");
    ASSERT_TRUE(editor->SaveFile());
    std::map<std::string, std::int32_t> t;
    for (const auto& [usage, at] : PostTimers(path)) t[usage] = at;
    EXPECT_EQ(t["MRK3"], std::lround(14.00371 * 44100));
    EXPECT_EQ(t["MRK4"], std::lround(16.00629 * 44100));
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// A hook and a loop stored with the start after the end are the ranges between their times:
// shown in order, moved whole by a cut before them, and written in order.
TEST_F(MarkersFollowTest, AHookOrLoopStoredEndFirstIsTheRangeBetweenItsTimes) {
    const std::string path = Open(20, 2, Tone, [](rozuzezer::cHardDiskItem& item) {
        item.HookStart = 11;
        item.HookEnd = 9;
        item.LoopStart = 16;
        item.LoopEnd = 14;
    });
    ASSERT_EQ(PostTimers(path), (std::vector<std::pair<std::string, std::int32_t>>{
                                    {"MRK1", S(11)}, {"MRK2", S(9)}, {"MRK3", S(16)}, {"MRK4", S(14)}}));
    ASSERT_EQ(editor->chkLoop->Value(), 1);
    ExpectShown({0, 0, 20, 9, 11, 14, 16}, 20, "opened");
    Select(1, 2);
    editor->AudioCut();
    ExpectShown({0, 0, 19, 8, 10, 13, 15}, 19, "after a cut before them");
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(PostTimers(path), (std::vector<std::pair<std::string, std::int32_t>>{
                                    {"MRK1", S(8)}, {"MRK2", S(10)}, {"MRK3", S(13)}, {"MRK4", S(15)}}));
    EXPECT_TRUE(reported.empty()) << reported.front();
}
