// Renders the editor window inside the main window to PNG files for review
// (scripts/screenshots.sh): with and without the descriptions, each details tab, and an
// opened item.
#include "editor/document/frmLumoEdit.h"
#include "editor/shell/LumoEdit_FN.h"
#include "editor/shell/frmMain.h"
#include "platform/ui/Form.h"
#include "platform/ui/Twips.h"
#include "rozuzezer/core/cHardDiskItem.h"
#include "shared/helpers/TimeFormat.h"
#include "shared/helpers/Utility.h"
#include "tests/editor/support/ScreenshotHome.h"
#include "tests/platform/audio/AudioFixtures.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <cstdlib>

using namespace lumoedit;

namespace {

using screenshots::Save;
using screenshots::Settle;

// Appends the low 16 bits of v as two bytes, low byte first, and drops any higher bits: 0x1234
// gives 0x34 then 0x12.
void Le16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Writes the low half and then the high half through Le16, giving four little-endian bytes:
// 0x12345678 gives 78 56 34 12.
void Le32(std::string& s, std::uint32_t v) {
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}

// Thirty seconds of a swelling tone with a cart's details and markers.
std::string WriteItem(const std::string& path) {
    // 30 seconds at 44100 frames a second is 1,323,000 frames, and each frame holds two 16-bit
    // channels, so four bytes.
    const std::uint32_t frames = 30 * 44100;
    std::string b = "RIFF";
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt header and body (8 +
    // 16) and the data header (8) make 36, plus 5,292,000 data bytes, so 5,292,036.
    Le32(b, 36 + frames * 4);
    b += "WAVEfmt ";
    Le32(b, 16);
    // PCM format 1, two channels, then 44100 frames a second.
    Le16(b, 1);
    Le16(b, 2);
    Le32(b, 44100);
    // The byte rate is 44100 × 4 = 176400, followed by a block align of 4 bytes and 16 bits a
    // sample; these must agree with the channel count and rate above.
    Le32(b, 176400);
    Le16(b, 4);
    Le16(b, 16);
    b += "data";
    Le32(b, frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The envelope moves between 0.2 and 0.9, so |v| is at most 20000 × 0.9 = 18000 and fits
        // an int16.
        const double envelope = 0.2 + 0.7 * std::fabs(std::sin(i / 44100.0 * 0.7));
        const auto v = static_cast<std::int16_t>(20000 * envelope * std::sin(i * 0.031) * std::sin(i * 0.0007));
        Le16(b, static_cast<std::uint16_t>(v));
        // The right channel is the left one negated; -v stays within ±18000, so the cast cannot
        // overflow.
        Le16(b, static_cast<std::uint16_t>(-v));
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before SaveToWAVFile reopens the same path.
    std::ofstream(path, std::ios::binary) << b;
    rozuzezer::cHardDiskItem it;
    it.ItemTitle = "Morning jingle";
    it.SetArtistName(1, "The Breakfast Crew");
    it.SetDescription(1, "Station ident, long version");
    it.Originator = "Studio 2";
    it.Category = "JIN";
    // AudioEnd matches the 30 seconds of audio written above, and every marker below lies inside
    // it.
    it.AudioEnd = 30;
    it.SetIntroEx(1, 1.5f);
    it.SetIntroEx(3, 6.25f);
    it.SetExtroEx(1, 27.5f);
    it.HookStart = 12;
    it.HookEnd = 18;
    it.SaveToWAVFile(path, 3);
    return path;
}

// Declared here because FillIn calls it; its body follows FillIn.
void Select(frmLumoEdit& e, double from, double to);

// An item as a user fills it in: a 40-second tone opened for editing, every detail field,
// markers, a loop, an air window and custom colours.
void FillIn(frmLumoEdit& e, const std::string& path) {
    audiotest::WriteToneWav(path, 2, 40 * 44100, 44100);
    // If OpenFile fails, the editor is set up from the file step by step instead: the edited flag
    // and details are cleared, the WAV information is loaded, the editor is set up, the progress
    // is hidden and the marker fields are applied.
    if (!e.OpenFile(path)) {
        e.bEdited_ = false;
        e.ClearDetails(2);
        e.cAudioInformation->LoadFromWAVFile(path, 3);
        int flags = 0;
        e.SetupEditor(flags);
        e.HideProgress();
        bool apply = true;
        e.UpdateMarkerFields(apply);
    }
    e.txtDescription[1]->SetText("Morning Jingle");
    e.txtDescription[2]->SetText("The Station Singers");
    e.txtDescription[3]->SetText("Top of the hour, full vocal");
    // rfind with a start of 0 is a prefix test. The loop keeps going after a match, so the last
    // entry starting with "Jingles" is selected. With no match the index stays as it was.
    for (int i = 0; i < e.comboCategory->ListCount(); ++i)
        if (e.comboCategory->List(i).rfind("Jingles", 0) == 0) e.comboCategory->SetListIndex(i);
    e.txtOutCue->SetText("...your morning station");
    e.optAudioSustain->SetValue(true);
    e.cAudioInformation->BackColour = 0x00D0F0FF;
    e.cAudioInformation->TextColour = 0x00602000;
    e.chkCustomColours->SetValue(1);
    const auto& t = helpers::TimeFormat();
    // Every marker is inside the 40-second tone: intro 0.5–6.25, hook 12–18.5, loop 20–28 and
    // extro at 36.8.
    e.mtxtIntroStart->SetText(t.SecondsToText(0.5));
    e.mtxtIntroEnd->SetText(t.SecondsToText(6.25));
    e.mtxtExtro->SetText(t.SecondsToText(36.8));
    e.mtxtHookStart->SetText(t.SecondsToText(12));
    e.mtxtHookEnd->SetText(t.SecondsToText(18.5));
    e.chkLoop->SetValue(1);
    e.mtxtLoopStart->SetText(t.SecondsToText(20));
    e.mtxtLoopEnd->SetText(t.SecondsToText(28));
    e.txtMaxLoop->SetText("4");
    e.chkLoopJump->SetValue(1);
    e.txtNotes->SetText("Back-announce the weather after this jingle.\nDo not talk over the last note.");
    e.txtDAB->SetText("Your morning station - the best mix");
    e.txtWebNotes->SetText("The new station jingle package, sung live in studio A.");
    e.txtArtistWebLink->SetText("https://singers.example/");
    e.txtOnlineStoreRef->SetText("STORE-00417");
    e.txtProductTitle->SetText("Station Imaging 2026");
    e.txtMusicTitle->SetText("Morning Jingle");
    e.txtComposer->SetText("A. Composer");
    e.txtPublisher->SetText("Jingle Works Ltd");
    e.txtPerformer->SetText("The Station Singers");
    e.txtRecordLabel->SetText("Jingle Works");
    e.txtRecordNumber->SetText("JW-2026-17");
    e.txtRightsManagementRef->SetText("RM-99812");
    e.listCopyrightCode->SetListIndex(5);
    e.txtMusicDuration->SetText("36");
    e.txtTotalDuration->SetText("40");
    e.txtClient->SetText("Own station");
    e.txtOriginator->SetText("Imaging team");
    e.txtSchedulerID->SetText("JIN-0417");
    e.chkAirStart->SetValue(1);
    e.txtAirStartDate->SetText("1 January 2027");
    // Runs the handler that a user leaving the date field would trigger, right after its text is
    // set.
    e.txtAirStartDate_LostFocus();
    e.txtAirStartHour->SetText("06");
    e.chkAirEnd->SetValue(1);
    e.txtAirEndDate->SetText("31 December 2030");
    e.txtAirEndDate_LostFocus();
    // The selection covers the same 12–18.5 second span as the hook fields.
    Select(e, 12, 18.5);
}

// Seconds become milliseconds, and the view then converts them into sample positions: 12 s becomes
// 12000 ms.
void Select(frmLumoEdit& e, double from, double to) {
    auto& view = e.ctlEditor->View();
    view.SetSelectionStart(view.MsToSamples(from * 1000));
    view.SetSelectionEnd(view.MsToSamples(to * 1000));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    screenshots::OutputFolder(argc, argv);
    QTemporaryDir home;
    const std::string folder = screenshots::PrepareHome(home,
        "out 0x0FFF Built-in Audio Analog Stereo;in 0x0FFF Built-in Audio Line In");
    InitialiseApplication();
    // Keeps the editor's temporary files inside the prepared home folder.
    AudioSettings().EditorTemporaryDirectory = folder + "/temp/";
    AudioSettings().SaveProfile("Profile1");
    Preferences().SetEditorDisplayDescriptions(true);
    // Installed before the main window is created and loaded, so that main.Editor() below can be
    // cast to frmLumoEdit.
    InstallEditorWindow();
    {
        frmMain main;
        main.Load();
        main.Move(0, 0, 24000, 15000);
        Settle();
        auto* editor = dynamic_cast<frmLumoEdit*>(main.Editor());
        // If the main window's editor is not a frmLumoEdit, the program exits with 1 and saves
        // nothing.
        if (!editor) return 1;
        editor->SetDisplayDescriptions(true);
        Save(&main, "frmLumoEdit_descriptions");
        const char* tabs[] = {"General", "Notes", "Copyright", "Other"};
        // Tab 0 (General) is already in the descriptions shot, so only tabs 1–3 get their own shot
        // here.
        for (int i = 1; i < 4; ++i) {
            editor->tbsCartDetails->SetTab(i);
            Save(&main, QStringLiteral("frmLumoEdit_tab_") + tabs[i]);
        }
        editor->tbsCartDetails->SetTab(0);
        for (int i = 1; i < 3; ++i) {
            editor->tbsTiming->SetTab(i);
            Save(&main, QStringLiteral("frmLumoEdit_timing_") + QString::number(i));
        }
        editor->tbsTiming->SetTab(0);
        editor->SetDisplayDescriptions(false);
        Save(&main, "frmLumoEdit_nodescriptions");
        // The audio cover, as a file opened for playing only shows it.
        editor->SetDisplayDescriptions(true);
        editor->ClearDetails(4 | 2);
        Save(&main, "frmLumoEdit_cover");
        // A smaller window shows the cover layout under tighter space.
        main.Move(0, 0, 12500, 9400);
        Save(&main, "frmLumoEdit_small");
        // An opened item: its details, markers and regions.
        main.Move(0, 0, 24000, 15000);
        const std::string item = WriteItem(folder + "/Morning jingle.wav");
        editor->OpenFile(item);
        Save(&main, "frmLumoEdit_opened");
        main.Move(0, 0, 24000, 15000);
        FillIn(*editor, folder + "/Morning Jingle.wav");
        // Now that the details are filled in, every tab is saved, General included.
        for (int i = 0; i < 4; ++i) {
            editor->tbsCartDetails->SetTab(i);
            Save(&main, QStringLiteral("frmLumoEdit_filled_") + tabs[i]);
        }
        editor->tbsCartDetails->SetTab(0);
        for (int i = 1; i < 3; ++i) {
            editor->tbsTiming->SetTab(i);
            Save(&main, QStringLiteral("frmLumoEdit_filled_timing_") + QString::number(i));
        }
        editor->tbsTiming->SetTab(0);
        // The first-start window (800 x 600, and its client under a window manager's frame) and
        // the smaller screens, every tab of the filled-in item.
        for (const QSize window : {QSize(800, 600), QSize(798, 575), QSize(1024, 768), QSize(1366, 768)}) {
            // Each pass resizes the window, saves all four details tabs and timing tabs 1–2, and
            // then returns both tab strips to tab 0.
            main.Move(0, 0, platform::ui::PixelsToTwipsX(window.width()), platform::ui::PixelsToTwipsY(window.height()));
            const QString size = QString::number(window.width()) + "x" + QString::number(window.height());
            for (int i = 0; i < 4; ++i) {
                editor->tbsCartDetails->SetTab(i);
                Save(&main, "frmLumoEdit_" + size + "_" + tabs[i]);
            }
            editor->tbsCartDetails->SetTab(0);
            for (int i = 1; i < 3; ++i) {
                editor->tbsTiming->SetTab(i);
                Save(&main, "frmLumoEdit_" + size + "_timing_" + QString::number(i));
            }
            editor->tbsTiming->SetTab(0);
        }
        // The whole window as the studios' two screens show it, with and without descriptions.
        for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
            main.Move(0, 0, platform::ui::PixelsToTwipsX(screen.width()), platform::ui::PixelsToTwipsY(screen.height()));
            const QString size = QString::number(screen.width()) + "x" + QString::number(screen.height());
            for (const bool descriptions : {true, false}) {
                editor->SetDisplayDescriptions(descriptions);
                Save(&main, "frmLumoEdit_" + size + (descriptions ? "_descriptions" : "_nodescriptions"));
            }
        }
        // The notice that covers the window while the outside editor has the audio.
        main.Move(0, 0, 24000, 15000);
        // Clears the edits left by FillIn before the audio is handed to the outside editor.
        editor->ClearEdits();
        const std::string outside = folder + "/editor.sh";
        // Creates a stub script, so AudioEditor names a file that exists.
        std::ofstream(outside) << "#!/bin/sh\n";
        AudioSettings().AudioEditor = outside;
        // The runner is replaced by a lambda that saves the screenshot while the notice is up and
        // reports a normal exit with code 0, so no real editor runs. The previous runner is kept
        // and restored after the call.
        auto runner = frmLumoEdit::SetOutsideEditorRunner([&main](const std::string&, const std::string&) {
            Save(&main, "frmLumoEdit_outside_editor");
            return frmLumoEdit::OutsideEditorEnd{frmLumoEdit::OutsideEditorEnd::How::Exited, 0};
        });
        editor->EditInAudioEditor();
        frmLumoEdit::SetOutsideEditorRunner(runner);
        // Clears the edited flag, so the window unloads with no pending edits.
        editor->bEdited_ = false;
        main.Unload();
    }
    // Runs after main has left its scope and been destroyed, and resets the editor window factory
    // to an empty one.
    SetEditorWindowFactory({});
    return 0;
}
