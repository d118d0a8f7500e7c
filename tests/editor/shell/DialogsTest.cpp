// The shell's dialogs driven offscreen: options, save-format options, the input box, the
// document viewer and the about box.
#include "ShellWindowsFixture.h"

#include "editor/shell/ErrorReport.h"
#include "rozuzezer/ui/AudioFormatChooser.h"
#include "editor/shell/SoundPlayer.h"
#include "editor/shell/frmAbout.h"
#include "editor/shell/frmAudioFormatOptions.h"
#include "editor/shell/frmGoodInputBox.h"
#include "editor/shell/frmOptions.h"
#include "editor/shell/frmPrintPreview.h"
#include "platform/registry/DurableFile.h"
#include "platform/registry/Registry.h"
#include "support/FocusSelection.h"
#include "support/SettingsRefusals.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

using namespace lumoedit;
using namespace rozuzezer::ui;
using platform::MsgResult;
using platform::ui::Form;

namespace {

// Collects the text of every message box shown so far, in the order shown, so a test can compare
// the whole sequence of messages at once.
std::vector<std::string> Texts(const platform::ScriptedMessageBoxes& b) {
    std::vector<std::string> out;
    for (const auto& m : b.Shown()) out.push_back(m.text);
    return out;
}

// Fixture for the options dialog. Before each test it makes an existing temporary folder, loads
// Profile1 and sets the record and playback device numbers that the dialog is expected to
// preselect.
class OptionsTest : public ShellWindowsTest {
protected:
    std::string temp;
    void SetUp() override {
        ShellWindowsTest::SetUp();
        // The stored folder keeps its trailing "/". Tests that strip that last character rely on
        // it being there.
        temp = dir / "temp/";
        std::filesystem::create_directories(temp);
        AudioSettings().LoadProfile("Profile1");
        AudioSettings().EditorTemporaryDirectory = temp;
        AudioSettings().RecordingSoundCardNumber = 2; // the second input
        AudioSettings().EditSoundCardNumber = 0;      // the default output
    }
    std::string Perm(const std::string& name) { return Permissions().GetPermission(name, "<none>"); }
};

} // namespace

// Load must show the stored device numbers, folder, option ticks and permitted formats. Only MP3
// and WAV are ticked for saving because the SaveFormats permission set just above names only those
// two.
TEST_F(OptionsTest, OpensWithTheStoredValues) {
    Permissions().SetPermission("SaveFormats", "|WAV|MP3|", "");
    frmOptions f;
    f.Load();
    EXPECT_EQ(f.tbsOptions->Tab(), 0);
    EXPECT_EQ(f.tbsOptions->TabCaption(2), "Advanced Settings");
    ASSERT_EQ(f.comboRecordDevice->ListCount(), 3);
    EXPECT_EQ(f.comboRecordDevice->List(0), "Line in"); // the default device comes first
    // RecordingSoundCardNumber 2 from SetUp lands on list index 2, the third of the three record
    // entries.
    EXPECT_EQ(f.comboRecordDevice->ListIndex(), 2);
    EXPECT_EQ(f.comboRecordDevice->Text(), "Microphone");
    EXPECT_EQ(f.comboPlaybackDevice->ListIndex(), 0);
    EXPECT_EQ(f.txtTemporaryPath->Text(), temp);
    EXPECT_TRUE(f.listOptions->Setting("OPENAUDIO"));
    EXPECT_EQ(f.chkForceAudioFormat->Value(), 1);
    EXPECT_TRUE(platform::ui::Enabled(f.cmdChangeAudioFormat));
    // Ticked items come back in list order, not in the order the permission string names them.
    EXPECT_EQ(f.listLoadFormats->TickedItems(), (std::vector<std::string>{"LOADMP2", "LOADMP3", "LOADOGG", "LOADWAV"}));
    EXPECT_EQ(f.listSaveFormats->TickedItems(), (std::vector<std::string>{"SAVEMP3", "SAVEWAV"}));
    EXPECT_EQ(f.listSaveFormats->Count(), 7);
    EXPECT_EQ(f.listLoadFormats->Count(), 6);

    // The options button only for formats that have variants.
    for (const char* key : {"SAVEPCM", "SAVEIMA", "SAVEWAV", "SAVEOGG", "SAVEWMA", "SAVEMP2", "SAVEMP3"}) {
        // Each key is unticked and ticked again, so it is the item just changed when the button's
        // state is read.
        f.listSaveFormats->SetSetting(key, false);
        f.listSaveFormats->SetSetting(key, true);
        // The button is expected for keys at or after "SAVEMP" in string order, minus PCM and WAV.
        // That gives MP2, MP3, OGG and WMA. IMA sorts before "SAVEMP" ("I" < "M"), so it gets no
        // button.
        const bool hasOptions = std::string(key) >= "SAVEMP" && std::string(key) != "SAVEPCM" && std::string(key) != "SAVEWAV";
        EXPECT_EQ(platform::ui::Enabled(f.cmdSaveFormatOptions), hasOptions) << key;
    }
    // Unticking the last changed item leaves nothing with variants selected, so the button goes
    // grey.
    f.listSaveFormats->SetSetting("SAVEMP3", false);
    EXPECT_FALSE(platform::ui::Enabled(f.cmdSaveFormatOptions));
}

// OK with every page edited. The stored results must come out in list order, and each store must
// take exactly the expected number of durable steps.
TEST_F(OptionsTest, OkStoresEverythingInListOrder) {
    Permissions().SetPermission("LoadFormats", "|WAV|MP2|", "");
    frmOptions f;
    f.Load();
    f.comboPlaybackDevice->SetListIndex(2); // Studio monitors: device 1, stored as 2
    f.txtTemporaryPath->SetText(dir / "new temp");
    f.listOptions->SetSetting("OPENAUDIO", false);
    // Clearing the force check disables the format frame at once, before OK.
    f.chkForceAudioFormat->SetValue(0);
    EXPECT_FALSE(platform::ui::Enabled(f.fraAudioFormat));
    f.listLoadFormats->SetSetting("LOADOGG", true);
    // Queues Yes for the folder-creation question that OK asks, because "new temp" does not exist
    // yet.
    boxes->Answer(MsgResult::Yes); // create the folder
    // The profile, the preference and the permissions: one durable write each (the
    // preferences' key exists already, so the preference is not two).
    Preferences().SetPreference("EditorLastOpenPath", "/srv", "");
    // The step counter is read after the preference above already exists. Only the writes made by
    // OK are then counted: three durable writes at five steps each.
    const auto steps = platform::detail::DurableStepsSoFar();
    f.cmdOK_Click();
    EXPECT_EQ(platform::detail::DurableStepsSoFar() - steps, 3 * 5);
    EXPECT_EQ(Texts(*boxes), (std::vector<std::string>{
                                 "Do you want the Temporary Directory to be created?\n\nNote: This directory must be "
                                 "created before you can continue",
                                 "The new Temporary Directory will take effect next time you start LumoEdit"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new temp"));
    EXPECT_FALSE(f.IsLoaded());
    // LOADOGG was ticked last but is stored between MP2 and WAV, following the list rather than
    // the click order.
    EXPECT_EQ(Perm("LoadFormats"), "|MP2|OGG|WAV|");
    EXPECT_EQ(Perm("SaveFormats"), "|MP2|MP3|OGG|IMA|WAV|");
    EXPECT_FALSE(Preferences().EditorOpenAudioOnLoad());

    rozuzezer::cAudioSettings stored;
    stored.LoadProfile("Profile1");
    EXPECT_EQ(stored.EditSoundCardNumber, 2);
    EXPECT_EQ(stored.RecordingSoundCardNumber, 2);
    EXPECT_EQ(stored.EditorTemporaryDirectory, (dir / "new temp") + "/");
    EXPECT_NE(stored.AudioAllowOtherFormat, 0);
}

// Three OK attempts, each refused by a different check, while the dialog stays loaded throughout.
TEST_F(OptionsTest, RefusalsKeepTheDialogOpen) {
    frmOptions f;
    f.Load();
    // A path made only of blanks is refused as empty.
    f.txtTemporaryPath->SetText("   ");
    f.cmdOK_Click();
    f.txtTemporaryPath->SetText(dir / "missing");
    // No to creating the folder refuses OK and leaves the disk untouched.
    boxes->Answer(MsgResult::No);
    f.cmdOK_Click();
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // The loaded folder without its "/" counts as unchanged, so no creation question is asked. The
    // cleared record device then refuses instead.
    f.txtTemporaryPath->SetText(temp.substr(0, temp.size() - 1)); // as loaded, without its "/"
    f.comboRecordDevice->SetListIndex(-1);
    f.cmdOK_Click();
    EXPECT_EQ(Texts(*boxes), (std::vector<std::string>{
                                 "You must enter a Temporary Directory before you can continue",
                                 "Do you want the Temporary Directory to be created?\n\nNote: This directory must be "
                                 "created before you can continue",
                                 "You must select a Sound Device to record from"}));
    EXPECT_TRUE(f.IsLoaded());

    f.cmdCancel_Click();
    EXPECT_FALSE(f.IsLoaded());
}

// A refused OK stores nothing and creates nothing, whichever check refuses: Cancel then leaves
// the stored settings byte for byte, and the program's settings as they were.
TEST_F(OptionsTest, ARefusedOkStoresNothing) {
    // Saves the profile first, so the registry files on disk hold a known state to compare against
    // byte for byte.
    ASSERT_TRUE(AudioSettings().SaveProfile("Profile1"));
    Preferences().SetEditorOpenAudioOnLoad(false);
    Permissions().SetPermission("LoadFormats", "|WAV|", "");
    // Joins both hive files with a separator, so one string comparison covers the machine and user
    // registries together.
    const auto hives = [this] {
        std::string all;
        for (const char* hive : {"machine.reg", "user.reg"}) all += testsupport::ReadFile(dir / ("registry/" + std::string(hive))) + "|";
        return all;
    };
    const std::string before = hives();
    const auto allow = AudioSettings().AudioAllowOtherFormat;
    const std::string fresh = dir / "fresh temp";
    // Four ways to refuse OK: no load formats, no save formats, no playback device, or No to
    // creating the folder. Each one is applied after the same set of edits.
    const std::function<void(frmOptions&)> refusals[] = {
        [](frmOptions& f) { for (const auto& item : f.listLoadFormats->Items()) f.listLoadFormats->SetSetting(item.key, false); },
        [](frmOptions& f) { for (const auto& item : f.listSaveFormats->Items()) f.listSaveFormats->SetSetting(item.key, false); },
        [](frmOptions& f) { f.comboPlaybackDevice->SetListIndex(-1); },
        [this](frmOptions& f) { boxes->Answer(MsgResult::No); (void)f; }, // the folder is not to be created
    };
    // Every round opens a fresh dialog, makes changes that would be stored, applies one refusal
    // and checks that neither disk nor memory moved.
    for (const auto& refuse : refusals) {
        boxes->Clear();
        frmOptions f;
        f.Load();
        // The fresh folder does not exist. So if any earlier check passes, OK would ask to create
        // it.
        f.txtTemporaryPath->SetText(fresh);
        f.comboRecordDevice->SetListIndex(1);
        f.comboPlaybackDevice->SetListIndex(2);
        f.chkForceAudioFormat->SetValue(0);
        f.listOptions->SetSetting("OPENAUDIO", true);
        f.listLoadFormats->SetSetting("LOADMP3", true);
        refuse(f);
        f.cmdOK_Click();
        // Exactly one message per round. An earlier refusal stops OK before the folder question is
        // asked.
        ASSERT_EQ(Texts(*boxes).size(), 1u) << "the folder's question comes after every other check";
        EXPECT_TRUE(f.IsLoaded());
        EXPECT_EQ(f.txtTemporaryPath->Text(), fresh);
        f.cmdCancel_Click();
        EXPECT_FALSE(f.IsLoaded());
        EXPECT_FALSE(std::filesystem::exists(fresh));
        // On failure, prints the last message shown, to tell which check fired.
        EXPECT_TRUE(hives() == before) << Texts(*boxes).back();
        EXPECT_EQ(AudioSettings().EditorTemporaryDirectory, temp);
        EXPECT_EQ(AudioSettings().EditSoundCardNumber, 0);
        EXPECT_EQ(AudioSettings().AudioAllowOtherFormat, allow);
    }
}

// A profile that cannot be written is said, with the reason the library recorded (the file
// and what is wrong with it), and nothing changes: not the settings, not the disk (the new
// temporary folder the user agreed to is taken back). The program goes on with what is stored.
TEST_F(OptionsTest, AFailedSaveSaysWhyAndChangesNothing) {
    // Each case from SettingsRefusals blocks writing the machine hive (or its lock file) in one
    // way and carries the reason text the library reports.
    const std::string hive = dir / "registry/machine.reg";
    ASSERT_TRUE(AudioSettings().SaveProfile("Profile1"));
    for (const auto& c : testsupport::SettingsRefusals(hive, hive + ".lock")) {
        SCOPED_TRACE(c.what);
        frmOptions f;
        f.Load();
        f.comboPlaybackDevice->SetListIndex(2);
        f.txtTemporaryPath->SetText(dir / "new/temp");
        // Clears the messages per case, so the two counted below are only those of this OK.
        boxes->Clear();
        boxes->Answer(MsgResult::Yes); // create the folder
        ::testing::internal::CaptureStderr();
        {
            // The returned holder keeps the refusal in force only for this block, so it ends
            // before the checks that follow.
            const auto held = c.refuse();
            f.cmdOK_Click();
        }
        ::testing::internal::GetCapturedStderr();
        // The first message is the creation question. The second is the failure notice, which ends
        // with the library's reason.
        ASSERT_EQ(Texts(*boxes).size(), 2u);
        EXPECT_EQ(Texts(*boxes)[1], "The options could not be saved because the settings could not be written. "
                                    "Nothing has been changed.\n\n" + c.reason);
        EXPECT_TRUE(f.IsLoaded());
        EXPECT_EQ(AudioSettings().EditSoundCardNumber, 0);
        EXPECT_EQ(AudioSettings().EditorTemporaryDirectory, temp);
        // The folder that Yes created, together with its parent "new", is removed again when the
        // save fails.
        EXPECT_FALSE(std::filesystem::exists(dir / "new")) << "the folder made for it is taken back";
        f.cmdCancel_Click();
    }
    // With nothing refused, the same change is stored silently and the dialog closes. This shows
    // the earlier failures left no lasting effect.
    frmOptions f;
    f.Load();
    f.comboPlaybackDevice->SetListIndex(2);
    boxes->Clear();
    f.cmdOK_Click();
    EXPECT_TRUE(Texts(*boxes).empty()) << Texts(*boxes).front();
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(AudioSettings().EditSoundCardNumber, 2);
}

// The save-format options need the force check. With it cleared, the button only explains why;
// with it set, the options dialog opens.
TEST_F(OptionsTest, SaveFormatOptionsNeedTheForcedFormat) {
    frmOptions f;
    f.Load();
    f.listSaveFormats->SetSetting("SAVEMP3", false);
    f.listSaveFormats->SetSetting("SAVEMP3", true);
    f.chkForceAudioFormat->SetValue(0);
    f.cmdSaveFormatOptions_Click();
    EXPECT_EQ(Texts(*boxes), std::vector<std::string>{"You must enable the 'Force Audio Files Format' option to use this feature"});

    // Fixed variant chosen, confirmed: stored as the format's permission on OK.
    f.chkForceAudioFormat->SetValue(1);
    // Stub chooser: it checks the family and options the dialog passes on, then sets a 192 kBit/s
    // bit rate as the user's pick.
    SetAudioFormatChooser([](helpers::cAudioFormat& fmt, std::int32_t family, std::int32_t options) {
        EXPECT_EQ(family, helpers::cAudioFormat::afMPEG3);
        EXPECT_EQ(options, 48);
        fmt.SetBitRate(192000);
        return true;
    });
    Form::ScriptModal([](Form& dlg) {
        auto& o = dynamic_cast<frmAudioFormatOptions&>(dlg);
        EXPECT_TRUE(o.optAnyFormat->Value());
        EXPECT_FALSE(platform::ui::Enabled(o.cmdChangeFormat));
        EXPECT_EQ(o.lblAudioFormatDescription->Caption(), "Any MPEG Layer 3 format ");
        // Picking a single format enables Change; the Change click runs the stub chooser above.
        o.optSingleFormat->SetValue(true);
        o.cmdChangeFormat_Click();
        // The label names the variant chosen, before OK makes it the object's.
        EXPECT_EQ(o.lblAudioFormatDescription->Caption(), "MPEG Layer 3, 192 kBit/s, 44,100 Hz, Stereo ");
        // Switching back to "any" restores the generic label, but the chosen variant is kept for
        // when single is picked again.
        o.optAnyFormat->SetValue(true);
        EXPECT_EQ(o.lblAudioFormatDescription->Caption(), "Any MPEG Layer 3 format ");
        o.optSingleFormat->SetValue(true);
        o.cmdOK_Click();
    });
    // After the scripted OK, the dialog's options map holds the variant's format text for SAVEMP3.
    f.cmdSaveFormatOptions_Click();
    const std::string value = f.SaveFormatOptions().at("SAVEMP3");
    EXPECT_NE(value.find("BitRate=192000"), std::string::npos) << value;

    // Cancelled: the earlier value stays.
    Form::ScriptModal([](Form& dlg) {
        auto& o = dynamic_cast<frmAudioFormatOptions&>(dlg);
        EXPECT_TRUE(o.optSingleFormat->Value());
        o.optAnyFormat->SetValue(true);
        o.close(); // the close box counts as Cancel
    });
    f.cmdSaveFormatOptions_Click();
    EXPECT_EQ(f.SaveFormatOptions().at("SAVEMP3"), value);
    // Removes the stub, so the OK below stores without calling any chooser.
    SetAudioFormatChooser({});
    f.cmdOK_Click();
    // OK stores the variant text as a permission named after the format key. SAVEMP2 was never
    // set, so it stays absent.
    EXPECT_EQ(Perm("SAVEMP3"), value);
    EXPECT_EQ(Perm("SAVEMP2"), "<none>");
    EXPECT_EQ(Form::UnscriptedModals(), 0);
}

// Asking for a format without an object returns false and opens no dialog.
TEST_F(ShellWindowsTest, AudioFormatOptionsWithoutAnObject) {
    frmAudioFormatOptions dialog;
    EXPECT_FALSE(dialog.GetAudioFormat(nullptr));
    EXPECT_EQ(Form::UnscriptedModals(), 0);
}

// Each case scripts one way to close the input box. The return value is true only for Cancel and
// for the close box.
TEST_F(ShellWindowsTest, InputBoxCancelAndConfirm) {
    struct Case {
        std::function<void(frmGoodInputBox&)> act;
        bool cancelled;
        std::string result;
    };
    // Cancel or close gives an empty result. OK returns the box's text as it stands, even if
    // empty, with surrounding blanks kept.
    const Case cases[] = {
        {[](frmGoodInputBox& b) { b.cmdCancel_Click(); }, true, ""},
        {[](frmGoodInputBox& b) { b.close(); }, true, ""},
        {[](frmGoodInputBox& b) { b.Text1->SetText(""); b.cmdOK_Click(); }, false, ""},
        {[](frmGoodInputBox& b) { b.cmdOK_Click(); }, false, "123456789"},
        {[](frmGoodInputBox& b) { b.Text1->SetText("  2.5 "); b.cmdOK_Click(); }, false, "  2.5 "},
    };
    for (const auto& c : cases) {
        std::string title, prompt, text;
        // The box's title, prompt, text and length limit are captured while it is open, so they
        // can be checked after it closes.
        int maxLength = -1;
        Form::ScriptModal([&](Form& f) {
            auto& b = dynamic_cast<frmGoodInputBox&>(f);
            title = b.Caption();
            prompt = b.Label1->Caption();
            text = b.Text1->Text();
            maxLength = b.Text1->MaxLength();
            c.act(b);
        });
        std::string result = "old";
        const bool cancelled = GoodInputBox("  What duration of silence (in seconds) do you want to insert? ",
                                            " Insert Silence ", "123456789", 4, result);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(title, "Insert Silence");
        EXPECT_EQ(prompt, "What duration of silence (in seconds) do you want to insert?");
        EXPECT_EQ(text, "123456789"); // longer than the limit, kept in full
        EXPECT_EQ(maxLength, 4);
    }
    EXPECT_EQ(Form::UnscriptedModals(), 0);
}

// The choice modes return a one-based, comma-separated index list (MultiList), the preselected
// item (List) or the typed text (Combo). The return value false means confirmed.
TEST_F(ShellWindowsTest, InputBoxOtherModes) {
    std::string result;
    Form::ScriptModal([](Form& f) {
        auto& b = dynamic_cast<frmGoodInputBox&>(f);
        b.listMulti->SetSelected(0, true);
        b.listMulti->SetSelected(2, true);
        b.cmdOK_Click();
    });
    EXPECT_FALSE(GoodInputChoice("Pick", "Presets", InputChoiceMode::MultiList, {"a", "b", "c"}, "", result));
    // Items 0 and 2 were selected, so the result reads "1,3".
    EXPECT_EQ(result, "1,3");
    Form::ScriptModal([](Form& f) { dynamic_cast<frmGoodInputBox&>(f).cmdOK_Click(); });
    EXPECT_FALSE(GoodInputChoice("Pick", "Presets", InputChoiceMode::List, {"a", "b"}, "b", result));
    EXPECT_EQ(result, "b");
    Form::ScriptModal([](Form& f) {
        auto& b = dynamic_cast<frmGoodInputBox&>(f);
        b.comboCombo->SetText("typed");
        b.cmdOK_Click();
    });
    EXPECT_FALSE(GoodInputChoice("Pick", "Presets", InputChoiceMode::Combo, {"a"}, "a", result));
    EXPECT_EQ(result, "typed");
}

// Loads an RTF file into the viewer, then saves it three times: as rich text, as plain text, and
// into a missing folder. A fourth save has no answer queued.
TEST_F(ShellWindowsTest, ViewerSavesRichTextOrPlainText) {
    const std::string source = dir / "notes.rtf";
    testsupport::WriteFile(source, "{\\rtf1\\ansi Hello {\\b bold} world\\par}");
    frmPrintPreview viewer;
    bool floating = false;
    // An empty title puts the source path after "Print Preview - " in the caption.
    viewer.DisplayFile(source, "", platform::ui::Modeless, floating);
    EXPECT_EQ(viewer.Caption(), "Print Preview - " + source);
    EXPECT_EQ(viewer.rtfFile->Text(), "Hello bold world");
    // The fake dialogs report no printer unless told otherwise, so the print button is disabled.
    EXPECT_FALSE(viewer.toolButtons->ButtonEnabled("print")); // no printer

    // Queued answers are used in order, one per save click. The upper-case ".RTF" still saves as
    // rich text, and the button key matches regardless of case.
    dialogs->AnswerFile(dir / "copy.RTF");
    dialogs->AnswerFile(dir / "copy.txt");
    dialogs->AnswerFile(dir / "no such folder/copy.rtf");
    viewer.toolButtons_ButtonClick("SAVE");
    viewer.toolButtons_ButtonClick("save");
    viewer.toolButtons_ButtonClick("save");
    viewer.toolButtons_ButtonClick("save"); // cancelled: nothing
    // All four clicks asked for a file, including the last, which got no answer and saved nothing.
    ASSERT_EQ(dialogs->fileRequests.size(), 4u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, "Rich Text Files (*.rtf)|*.rtf|Text files (*.txt)|*.txt|All Files|*.*");
    EXPECT_EQ(dialogs->fileRequests[0].title, "Select File to Save to");
    // The save dialog starts from the source's file name alone, without its folder.
    EXPECT_EQ(dialogs->fileRequests[0].fileName, "notes.rtf");
    EXPECT_EQ(testsupport::ReadFile(dir / "copy.RTF").rfind("{\\rtf", 0), 0u);
    EXPECT_NE(testsupport::ReadFile(dir / "copy.RTF").find("bold"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(dir / "copy.txt").substr(0, 16), "Hello bold world");
    // Only the save into the missing folder shows a message, which quotes the path and the
    // system's error text.
    ASSERT_EQ(boxes->Shown().size(), 1u); // the failed save
    EXPECT_EQ(boxes->Shown()[0].text, "There was a problem while saving the document to \"" + (dir / "no such folder/copy.rtf") +
                                          "\" and the error's description was reported as : \n\n\"No such file or directory\"");
    EXPECT_TRUE(viewer.isVisible());

    // Missing file: nothing shown; a non-RTF file shows as plain text.
    frmPrintPreview other;
    // A missing file shows nothing and leaves the viewer unloaded.
    other.DisplayFile(dir / "missing.rtf", "x", platform::ui::Modeless, floating);
    EXPECT_FALSE(other.IsLoaded());
    testsupport::WriteFile(dir / "plain.rtf", "just text");
    // Content without an RTF header, even in a ".rtf" file, is shown as plain text.
    other.DisplayFile(dir / "plain.rtf", "x", platform::ui::Modeless, floating);
    EXPECT_EQ(other.rtfFile->Text(), "just text");
    viewer.Unload();
    other.Unload();
}

// Notes far larger than any release's are shown from their start, at once: rich text and plain
// text alike, and the viewer says that the rest is not shown.
TEST_F(ShellWindowsTest, ViewerShowsTheStartOfAHugeFile) {
    // Builds an RTF and a plain-text file of over 12 MiB each. The plain lines carry a two-byte
    // UTF-8 sequence, so the size cut can land inside one.
    std::string rtf = "{\\rtf1\\ansi ", text;
    while (rtf.size() < (std::size_t{12} << 20)) {
        rtf += "Fixed: a line of release notes\\par\n";
        text += "Fixed: a line of release notes, caf\xC3\xA9\n";
    }
    rtf += "The end\\par}";
    text += "The end";
    for (const auto& [name, bytes] : {std::pair{"huge.rtf", rtf}, std::pair{"huge.txt", text}}) {
        SCOPED_TRACE(name);
        testsupport::WriteFile(dir / name, bytes);
        frmPrintPreview viewer;
        bool floating = false;
        viewer.DisplayFile(dir / name, "", platform::ui::Modeless, floating);
        const std::string shown = viewer.rtfFile->Text();
        EXPECT_EQ(shown.rfind("Fixed: a line of release notes", 0), 0u);
        // Only a leading part is shown: under 3 MiB, without the final "The end", and with the
        // notice appended.
        EXPECT_LT(shown.size(), std::size_t{3} << 20);
        EXPECT_EQ(shown.find("The end"), std::string::npos);
        EXPECT_TRUE(shown.ends_with("\n[Only the first 2 MB of this file are shown.]")) << shown.substr(shown.size() - 200);
        // The cut must fall on a character boundary and keep the text read as UTF-8. These bytes
        // would appear if it were re-read as ANSI.
        EXPECT_EQ(shown.find("\xC3\x83"), std::string::npos) << "UTF-8 cut inside a character reads as ANSI";
        viewer.Unload();
    }
}

// With a printer present, a cancelled print stays quiet. Printing to a PDF file gets one flag
// value without a selection and the same value with bit 1 set when there is one.
TEST_F(ShellWindowsTest, ViewerPrintsTheWholeDocumentOrTheSelection) {
    const std::string source = dir / "notes.rtf";
    testsupport::WriteFile(source, "{\\rtf1\\ansi First line\\par Second line\\par}");
    dialogs->SetHasPrinter(true);
    frmPrintPreview viewer;
    bool floating = false;
    viewer.DisplayFile(source, "Notes", platform::ui::Modeless, floating);
    EXPECT_TRUE(viewer.toolButtons->ButtonEnabled("print"));

    // No print answer is queued, so this request is cancelled and shows no message.
    viewer.toolButtons_ButtonClick("print"); // cancelled: quiet
    EXPECT_TRUE(boxes->Shown().empty());
    platform::ui::PrintAnswer pdf;
    pdf.outputFile = dir / "out.pdf";
    dialogs->AnswerPrint(pdf);
    // A caret with no length is not a selection, so the whole document is printed.
    viewer.rtfFile->SetSelStart(3); // a caret inside the text selects nothing
    viewer.toolButtons_ButtonClick("print");
    ASSERT_EQ(dialogs->printRequests.size(), 2u);
    EXPECT_EQ(dialogs->printRequests[1].title, "Print Document");
    EXPECT_EQ(dialogs->printRequests[1].flags, 786696);
    EXPECT_GT(std::filesystem::file_size(dir / "out.pdf"), 0u);

    viewer.rtfFile->SetSelStart(0);
    viewer.rtfFile->SetSelLength(5);
    viewer.toolButtons_ButtonClick("print");
    // A five-character selection adds bit 1 to the flags of the print request.
    EXPECT_EQ(dialogs->printRequests[2].flags, 786696 | 1);
    EXPECT_TRUE(boxes->Shown().empty());
    viewer.Unload();
}

namespace {
class RecordingPlayer : public iSoundPlayer {
public:
    std::vector<std::string> calls;
    void PlayFile(const std::string& p) override { calls.push_back("play " + p); }
    void Stop() override { calls.push_back("stop"); }
};
} // namespace

// The about box in two setups: without a logo sound or system tool, then with both.
TEST_F(ShellWindowsTest, AboutBox) {
    auto player = std::make_shared<RecordingPlayer>();
    // Keeps the player in place before the test, so the end of the test can put it back.
    auto previous = SetSoundPlayer(player);
    {
        frmAbout about;
        about.Load();
        EXPECT_EQ(about.lblVersion->Caption(), "Version " + ProgramVersion());
        EXPECT_EQ(ProgramVersion().find('.') != std::string::npos, true);
        EXPECT_NE(about.lblCopyright->Caption().find("Brevant"), std::string::npos);
        // Without the logo sound file the logo has the plain arrow cursor, and a click on it plays
        // nothing.
        EXPECT_EQ(about.picLogo->cursor().shape(), Qt::ArrowCursor);
        about.picLogo_Click();
        EXPECT_TRUE(player->calls.empty());

        // No system-information tool is registered yet, so the button shows a message without an
        // icon and the pointer returns to default.
        about.cmdSysInfo_Click();
        ASSERT_EQ(boxes->Shown().size(), 1u);
        EXPECT_EQ(boxes->Shown()[0].text, "System Information Is Unavailable At This Time");
        EXPECT_EQ(boxes->Shown()[0].icon, platform::MsgIcon::None);
        EXPECT_EQ(about.MousePointer(), platform::ui::PointerDefault);

        // Both links go to the opener recorded by the fixture. The mail link's subject carries the
        // program version.
        about.lblSupportEmail_Click();
        about.lblSupportWeb_Click();
        EXPECT_EQ(opened, (std::vector<std::string>{"mailto:support@brevant.example?subject=LumoEdit Version " +
                                                        ProgramVersion(),
                                                    "http://support.brevant.example"}));
        about.Unload();
    }
    // With the logo sound and a registered system information tool.
    testsupport::WriteFile(dir / "LumoEdit.abt", "RIFF");
    namespace reg = platform::registry;
    reg::HKEY key = 0;
    ASSERT_EQ(reg::RegCreateKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", &key), 0);
    const std::string tool = "/usr/bin/sysinfo-tool";
    // The REG_SZ size counts the terminating NUL, hence tool.size() + 1.
    reg::RegSetValueEx(key, "PATH", reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(tool.c_str()),
                       static_cast<reg::DWORD>(tool.size() + 1));
    reg::RegCloseKey(key);
    // Marks the tool as startable for the fixture, so the button starts it instead of reporting it
    // unavailable.
    startable = {tool};
    boxes->Clear();
    frmAbout about;
    about.Load();
    EXPECT_EQ(about.picLogo->cursor().shape(), Qt::PointingHandCursor);
    about.picLogo_Click();
    about.cmdSysInfo_Click();
    EXPECT_EQ(started, std::vector<std::string>{tool});
    EXPECT_TRUE(boxes->Shown().empty());
    about.close();
    // The logo click stops any sound before playing, and closing the box stops it again.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"stop", "play " + (dir / "LumoEdit.abt"), "stop"}));
    std::string value;
    // Reading from a missing key returns false and leaves the value empty.
    EXPECT_FALSE(GetKeyValue(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", "PATH", value));
    EXPECT_TRUE(value.empty());
    SetSoundPlayer(previous);
}

// With modal false the input box is shown modelessly, and the call still waits until it is hidden.
// The owner widget is shown again afterwards.
TEST_F(ShellWindowsTest, InputBoxModelessWaitsUntilHidden) {
    QWidget owner;
    Form::ScriptModal([](Form& f) {
        auto& b = dynamic_cast<frmGoodInputBox&>(f);
        EXPECT_FALSE(b.isModal());
        b.Text1->SetText("Slow start");
        b.cmdOK_Click();
    });
    std::string result;
    EXPECT_FALSE(GoodInputBox("What do you want to call this Preset?", "Add Time Stretch Preset", "", 0, result, &owner,
                              "*", false));
    EXPECT_EQ(result, "Slow start");
    EXPECT_TRUE(owner.isVisible()); // shown again afterwards
    EXPECT_EQ(Form::UnscriptedModals(), 0);
}

// The format chooser writes the picked encoding, rate and channels into the object on OK, and
// leaves it untouched on Cancel.
TEST_F(ShellWindowsTest, FormatChooserKeepsTheChosenVariant) {
    auto format = platform::component::MakeRef<helpers::cAudioFormat>();
    Form::ScriptModal([](Form& f) {
        auto& c = dynamic_cast<frmAudioFormatChooser&>(f);
        c.comboEncoding->SetListIndex(1); // IMA ADPCM
        c.comboRate->SetListIndex(3);     // 22050 Hz
        c.comboChannels->SetListIndex(0); // mono
        c.cmdOK_Click();
    });
    EXPECT_TRUE(ChooseAudioFormat(*format, helpers::cAudioFormat::afWave, 32759));
    EXPECT_EQ(format->FormatTag(), helpers::cAudioFormat::kTagIMAADPCM);
    EXPECT_EQ(format->SamplesPerSec(), 22050u);
    EXPECT_EQ(format->Channels(), 1);
    auto copy = platform::component::MakeRef<helpers::cAudioFormat>();
    // The format text round-trips: parsing it into a new object gives the same format.
    ASSERT_TRUE(copy->SetFormatText(format->FormatText()));
    EXPECT_TRUE(copy->SameFormat(*format));

    const std::string before = format->FormatText();
    Form::ScriptModal([](Form& f) {
        auto& c = dynamic_cast<frmAudioFormatChooser&>(f);
        c.comboEncoding->SetListIndex(0);
        // Setting the Cancel button's value cancels the dialog, so the encoding change above is
        // dropped.
        c.cmdCancel->SetValue(true);
    });
    EXPECT_FALSE(ChooseAudioFormat(*format, helpers::cAudioFormat::afWave, 32759));
    EXPECT_EQ(format->FormatText(), before);

    auto mp3 = platform::component::MakeRef<helpers::cAudioFormat>();
    mp3->SetFormatFamily(helpers::cAudioFormat::afMPEG3);
    Form::ScriptModal([](Form& f) {
        auto& c = dynamic_cast<frmAudioFormatChooser&>(f);
        // The last quality entry is the highest bit rate, stored as 320000 bit/s, and the family
        // stays MPEG Layer 3.
        c.comboQuality->SetListIndex(c.comboQuality->ListCount() - 1); // 320 kBit/s
        c.cmdOK_Click();
    });
    EXPECT_TRUE(ChooseAudioFormat(*mp3, helpers::cAudioFormat::afMPEG3, 48));
    EXPECT_EQ(mp3->BitRate(), 320000u);
    EXPECT_EQ(mp3->FormatFamily(), helpers::cAudioFormat::afMPEG3);
    EXPECT_EQ(Form::UnscriptedModals(), 0);
}

// A stored device number beyond the list selects nothing, so OK refuses until a device is picked.
TEST_F(OptionsTest, UnknownDeviceAndFolderWithoutItsSeparator) {
    AudioSettings().RecordingSoundCardNumber = 9; // no such device: nothing selected
    AudioSettings().EditorTemporaryDirectory = temp.substr(0, temp.size() - 1);
    frmOptions f;
    f.Load();
    EXPECT_EQ(f.comboRecordDevice->ListIndex(), -1);
    f.cmdOK_Click();
    EXPECT_EQ(Texts(*boxes), std::vector<std::string>{"You must select a Sound Device to record from"});
    f.comboRecordDevice->SetListIndex(0);
    boxes->Clear();
    f.cmdOK_Click();
    // compared after the separator was added, so the notice shows for the same folder
    EXPECT_EQ(Texts(*boxes), std::vector<std::string>{"The new Temporary Directory will take effect next time you start LumoEdit"});
    EXPECT_EQ(boxes->Shown()[0].icon, platform::MsgIcon::Information);
    // The stored folder gains the "/" that was missing when it was loaded.
    EXPECT_EQ(AudioSettings().EditorTemporaryDirectory, temp);
    EXPECT_FALSE(f.IsLoaded());
}

// A machine without sound devices (or without one direction) has nothing to choose: OK keeps
// the stored numbers and stores everything else.
TEST_F(OptionsTest, WithoutSoundDevicesOkKeepsTheStoredNumbersAndStoresTheRest) {
    // Each case fakes a machine's devices from a text list. Where a direction has no devices, OK
    // keeps that direction's stored number.
    struct Case {
        const char* devices;
        std::int16_t record, playback; // stored after OK
    } cases[] = {
        {"", 2, 0},
        {"out 0x0FFF Desk speakers;out 0x0FFF Studio monitors", 2, 2},
        {"in 0x0FFF Line in", 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("devices \"") + c.devices + "\"");
        boxes->Clear();
        AudioSettings().RecordingSoundCardNumber = 2;
        AudioSettings().EditSoundCardNumber = 0;
        // A new, existing folder per case makes every OK show the notice and skips the creation
        // question.
        const std::string folder = dir / ("other temp " + std::to_string(++n) + "/");
        std::filesystem::create_directories(folder);
        {
            // The fake devices apply only inside this block. The profile is read back after it
            // ends, with the real devices again.
            platform::devices::ScopedFakeDevices machine{platform::devices::ParseDeviceList(c.devices)};
            frmOptions f;
            f.Load();
            // Picks the last playback entry and the first record entry where a list has any
            // entries.
            if (f.comboPlaybackDevice->ListCount() > 0) f.comboPlaybackDevice->SetListIndex(f.comboPlaybackDevice->ListCount() - 1);
            if (f.comboRecordDevice->ListCount() > 0) f.comboRecordDevice->SetListIndex(0);
            f.txtTemporaryPath->SetText(folder);
            f.cmdOK_Click();
            EXPECT_EQ(Texts(*boxes), std::vector<std::string>{"The new Temporary Directory will take effect next time you start LumoEdit"});
            EXPECT_FALSE(f.IsLoaded());
        }
        // Read back where the devices are there again (a profile read keeps a number within them).
        rozuzezer::cAudioSettings stored;
        stored.LoadProfile("Profile1");
        EXPECT_EQ(stored.EditorTemporaryDirectory, folder);
        EXPECT_EQ(stored.RecordingSoundCardNumber, c.record);
        EXPECT_EQ(stored.EditSoundCardNumber, c.playback);
    }
}

// Blanks around a typed path are trimmed before the existence check. A "/" is appended before
// storing, and that stored path is the one created.
TEST_F(OptionsTest, FolderTypedWithBlanksIsStoredAsChecked) {
    const std::string typed = dir / "new temp";
    frmOptions f;
    f.Load();
    f.txtTemporaryPath->SetText("  " + typed + "  ");
    boxes->Answer(platform::MsgResult::Yes); // create it
    f.cmdOK_Click();
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(AudioSettings().EditorTemporaryDirectory, typed + "/");
    EXPECT_TRUE(std::filesystem::is_directory(AudioSettings().EditorTemporaryDirectory));
}

// GetKeyValue returns true for any existing value. A REG_DWORD comes back as signed decimal text,
// and other types leave the string as it was.
TEST_F(ShellWindowsTest, KeyValuesAsText) {
    namespace reg = platform::registry;
    reg::HKEY key = 0;
    ASSERT_EQ(reg::RegCreateKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", &key), 0);
    const std::uint8_t number[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    reg::RegSetValueEx(key, "N", reg::REG_DWORD, number, 4);
    const std::uint8_t raw[2] = {1, 2};
    reg::RegSetValueEx(key, "B", reg::REG_BINARY, raw, 2);
    reg::RegCloseKey(key);
    std::string value = "kept";
    EXPECT_TRUE(GetKeyValue(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "N", value));
    EXPECT_EQ(value, "-2");
    value = "kept";
    EXPECT_TRUE(GetKeyValue(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "B", value));
    EXPECT_EQ(value, "kept"); // other types leave it as it was
    // A missing value name returns false and clears the string.
    EXPECT_FALSE(GetKeyValue(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "missing", value));
    EXPECT_EQ(value, "");
}

namespace {

// A click into a box leaves its whole text selected (the caret the click places comes after
// the box got the focus).
void ExpectClickSelectsAll(QWidget* box) {
    // Waits for the window to be active, because a click into an inactive window may not move the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box->window(), 1000));
    auto* combo = qobject_cast<QComboBox*>(box);
    // A combo box is clicked on its line edit, since that is where the text and its selection
    // live.
    QWidget* target = combo ? combo->lineEdit() : box;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(4, target->height() / 2));
    // Gives the event loop time for a selection applied after the focus change.
    QTest::qWait(20);
    ASSERT_TRUE(box->hasFocus());
    if (combo) {
        EXPECT_EQ(combo->lineEdit()->selectedText(), combo->currentText());
    } else if (auto* e = qobject_cast<QLineEdit*>(box)) {
        EXPECT_EQ(e->selectedText(), e->text());
    }
}

} // namespace

TEST_F(OptionsTest, AClickIntoTheTemporaryFolderSelectsItAll) {
    frmOptions f;
    f.Load();
    // Shown modelessly, so the box is on screen and can receive a real mouse click.
    f.Show(platform::ui::Modeless);
    // Tab 0 holds the temporary folder box.
    f.tbsOptions->SetTab(0);
    QTest::qWait(20);
    ASSERT_TRUE(f.txtTemporaryPath->isVisible());
    ASSERT_EQ(f.txtTemporaryPath->Text(), temp);
    ExpectClickSelectsAll(f.txtTemporaryPath);
    f.Unload();
}

TEST_F(ShellWindowsTest, AClickIntoTheInputBoxSelectsItAll) {
    // Runs once with the plain input box and once with the combo mode. Each mode shows its own
    // box.
    for (const bool combo : {false, true}) {
        SCOPED_TRACE(combo ? "combo" : "text");
        Form::ScriptModal([&](Form& f) {
            auto& b = dynamic_cast<frmGoodInputBox&>(f);
            QWidget* box = combo ? static_cast<QWidget*>(b.comboCombo) : b.Text1;
            // Moves the focus to OK first, so the click itself is what brings the focus to the
            // box.
            b.cmdOk->setFocus(); // the box gets the focus by the click
            ExpectClickSelectsAll(box);
            b.cmdOK_Click();
        });
        std::string result;
        // The return value is not needed; the checks run inside the script.
        if (combo) GoodInputChoice("Pick", "Presets", InputChoiceMode::Combo, {"first preset"}, "first preset", result);
        else GoodInputBox("How long?", "Silence", "12.5 seconds", 20, result);
    }
    EXPECT_EQ(Form::UnscriptedModals(), 0);
}

// Enter on a temporary folder OK refuses: the folder box has the keys back with the refused
// entry selected, so what is typed next replaces it.
TEST_F(OptionsTest, AFolderOkRefusesIsSelectedForTheNextKey) {
    frmOptions f;
    f.Load();
    f.Show(platform::ui::Modeless);
    f.tbsOptions->SetTab(0);
    // The helper returns an empty string when the refused entry comes back selected in the folder
    // box.
    EXPECT_EQ(testsupport::RefusedEntryFault(f.txtTemporaryPath, "   ", '/'), "");
    f.Unload();
}

// Tab, Shift+Tab, a click or a shortcut into a box of the options or input dialog selects its
// text; the focus coming back to it (the dialog active again after another program, a menu
// closed) leaves a half-typed entry as it was.
TEST_F(OptionsTest, DialogBoxesSelectTheirTextOnlyWhenTheUserMovesToThem) {
    // Both dialogs are loaded with text in their boxes, so there is something to be selected or
    // left alone.
    frmOptions options;
    options.Load();
    frmGoodInputBox input;
    input.Load();
    input.comboCombo->AddItem("first preset");
    input.comboCombo->SetText("first preset");
    input.Text1->SetText("12.5 seconds");
    for (Form* dialog : std::initializer_list<Form*>{&options, &input}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        // An empty string from the helper means every focus path behaved as expected.
        EXPECT_EQ(testsupport::WindowFocusSelectionFault(dialog), "");
    }
    options.Unload();
}

// The printout starts with an empty Courier line before the text, and covers only the selection
// when there is one.
TEST_F(ShellWindowsTest, ThePrintoutStartsWithAnEmptyCourierLine) {
    const std::string source = dir / "notes.rtf";
    testsupport::WriteFile(source, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 First line\\par Second line\\par}");
    frmPrintPreview viewer;
    bool floating = false;
    viewer.DisplayFile(source, "Notes", platform::ui::Modeless, floating);
    auto check = [&](const std::string& text) {
        // Printout builds a new document each time, owned by the caller.
        const std::unique_ptr<QTextDocument> page = viewer.Printout();
        const QTextBlock first = page->firstBlock();
        EXPECT_TRUE(first.text().isEmpty());
        EXPECT_EQ(first.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Courier")});
        // The plain text is the leading empty line followed by the shown text.
        EXPECT_EQ(page->toPlainText().toStdString(), "\n" + text);
    };
    check(viewer.rtfFile->document()->toPlainText().toStdString());
    viewer.rtfFile->SetSelStart(0);
    viewer.rtfFile->SetSelLength(5);
    check("First");
    viewer.Unload();
}

// While the error box is up the pointer is the default arrow. Afterwards the pointer that was set
// before returns.
TEST_F(ShellWindowsTest, TheErrorBoxShowsTheArrowAndThePointerComesBack) {
    // The program's own start-up wires the report to the screen's pointer.
    ASSERT_TRUE(InitialiseApplication());
    // Records the screen pointer at the moment each box is shown, and answers OK.
    struct PointerWatch : platform::MessageBoxService {
        std::vector<int> seen;
        platform::MsgResult Show(const platform::MessageRequest&) override {
            seen.push_back(platform::ui::ScreenMousePointer());
            return platform::MsgResult::OK;
        }
    };
    auto watch = std::make_shared<PointerWatch>();
    auto previous = platform::SetMessageBoxService(watch);
    // The hourglass is set before the report, to show the box switches it and restores it.
    platform::ui::SetScreenMousePointer(platform::ui::PointerHourglass);
    ReportError("while testing.", 11);
    EXPECT_EQ(platform::ui::ScreenMousePointer(), platform::ui::PointerHourglass);
    platform::ui::SetScreenMousePointer(platform::ui::PointerDefault);
    // Restores the message service and clears the pointer hooks before the asserts, so a failure
    // does not leave them in place for later tests.
    platform::SetMessageBoxService(previous);
    SetMousePointerHooks({});
    ASSERT_EQ(watch->seen.size(), 1u);
    EXPECT_EQ(watch->seen[0], platform::ui::PointerDefault);
}
