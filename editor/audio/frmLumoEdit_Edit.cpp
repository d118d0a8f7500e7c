// The edit and effect commands on the audio-editing component: clipboard, mix paste, delete,
// select all, undo and redo, inserting a file, and the effects chosen by key with their
// parameters remembered per user.
#include "editor/audio/AudioCommand.h"
#include "editor/audio/TransformSettings.h"
#include "editor/audio/frmLumoEditTransform.h"
#include "editor/document/frmLumoEdit.h"

#include "editor/shell/LumoEdit_FN.h"
#include "editor/shell/frmGoodInputBox.h"
#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Numeric.h"
#include "platform/ui/Handlers.h"
#include "shared/helpers/FileHelper.h"
#include "shared/helpers/Utility.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace lumoedit {

using namespace platform::ui;

namespace {

// The fallback is both the default handed to GetPreference and, with the allowed range, the
// fallback handed to ReadSettingNumber.
double PreferenceNumber(const char* name, double fallback, double lowest, double highest) {
    return ReadSettingNumber(Preferences().GetPreference(name, PrefValue(fallback)), fallback, lowest, highest);
}

// Rounds half to even before narrowing to 16 bits: a stored 100.5 gives 100 and 101.5 gives 102.
std::int16_t PreferenceLevel(const char* name, double fallback, double lowest, double highest) {
    return static_cast<std::int16_t>(platform::RoundHalfEven(PreferenceNumber(name, fallback, lowest, highest)));
}

// The same rounding, kept at 32 bits for values such as the silence attack and release, whose
// range reaches 1048576 and would not fit 16 bits.
std::int32_t PreferenceLong(const char* name, double fallback, double lowest, double highest) {
    return static_cast<std::int32_t>(platform::RoundHalfEven(PreferenceNumber(name, fallback, lowest, highest)));
}

// Returns true, after telling the user, when the clipboard file's size is not above zero; callers
// then stop before marking anything edited.
bool NothingToPaste(platform::audio::AudioEditor& editor) {
    if (helpers::FileHelper().FileSize(editor.ClipboardFileName()) > 0) return false;
    platform::MsgBox("There is nothing on the Clipboard to Paste!", platform::MsgButtons::OK,
                     platform::MsgIcon::Exclamation);
    return true;
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps bytes above 127 in the range std::tolower accepts.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The two percentages of a mix: one for the audio already there, one for the audio being mixed in.
struct MixLevels {
    std::int16_t original, added;
};

// Both levels default to 50 within 1 to 300, read before the dialog so it opens on the last
// accepted values.
MixLevels ReadMixLevels() {
    return {PreferenceLevel("EditorMixPasteOriginalPercentage", 50, 1, 300),
            PreferenceLevel("EditorMixPasteNewAudioPercentage", 50, 1, 300)};
}

// Called only after the dialog returns true, so a cancelled dialog leaves the stored levels as
// they were.
void StoreMixLevels(const MixLevels& m) {
    Preferences().SetPreference("EditorMixPasteOriginalPercentage", m.original, 50);
    Preferences().SetPreference("EditorMixPasteNewAudioPercentage", m.added, 50);
}

} // namespace

// The transform dialog is built on first use and reused afterwards; its owner is set only when it
// is created.
frmLumoEditTransform& frmLumoEdit::Transform() {
    if (!transform_) {
        transform_ = std::make_shared<frmLumoEditTransform>();
        transform_->Owner = window();
    }
    return *transform_;
}

// ---- the edit commands ----------------------------------------------------------------------

void frmLumoEdit::AudioCut() {
    // Each command builds an AudioCommand first and returns at once when it converts to false; the
    // object lives until the method returns, so it spans the whole operation.
    AudioCommand command(*this);
    if (!command) return;
    // Cut changes the audio, so it is marked edited; Copy below leaves the audio as it is and does
    // not.
    SetAudioEdited();
    ShowProgress("Cutting...");
    // The progress panel is hidden however Cut ends, including by an exception.
    ScopeExit hide([this] { HideProgress(); });
    ctlEditor->Cut();
}

void frmLumoEdit::AudioCopy() {
    AudioCommand command(*this);
    if (!command) return;
    ShowProgress("Copying...");
    ScopeExit hide([this] { HideProgress(); });
    ctlEditor->Copy();
}

void frmLumoEdit::AudioPaste() {
    AudioCommand command(*this);
    // The clipboard is checked only once the command object is valid, so no message appears for a
    // command that was refused.
    if (!command || NothingToPaste(*ctlEditor)) return;
    SetAudioEdited();
    ShowProgress("Pasting...");
    ScopeExit hide([this] { HideProgress(); });
    ctlEditor->BeginEdit();
    // Declared after the progress guard, so EndEdit runs first and the panel is hidden after the
    // edit closes, even on an exception.
    ScopeExit end([this] { ctlEditor->EndEdit(); });
    ctlEditor->Paste();
}

void frmLumoEdit::AudioMixPaste() {
    AudioCommand command(*this);
    if (!command || NothingToPaste(*ctlEditor)) return;
    MixLevels m = ReadMixLevels();
    // A false result from the dialog ends the command before anything is marked edited or stored.
    if (!Transform().MixPaste(m.original, m.added)) return;
    SetAudioEdited();
    ShowProgress("Mix Pasting..");
    ScopeExit hide([this] { HideProgress(); });
    // The chosen levels are saved before the paste runs, so they are kept even if the paste itself
    // fails.
    StoreMixLevels(m);
    ctlEditor->BeginEdit();
    ScopeExit end([this] { ctlEditor->EndEdit(); });
    ctlEditor->MixPaste(m.original, m.added);
}

void frmLumoEdit::AudioDeleteSelection() {
    AudioCommand command(*this);
    if (!command) return;
    SetAudioEdited();
    auto& channels = ctlEditor->Channels();
    // The loop stops at the first unselected channel: a stereo document with only the left
    // selected ends at i = 2 with every false, so the selection is erased rather than deleted;
    // with no channels at all every stays true.
    bool every = true;
    for (int i = 1; i <= channels.Count() && every; ++i) {
        channels.SetCurrent(i);
        every = channels.Selected();
    }
    ShowProgress("Deleting...");
    ScopeExit hide([this] { HideProgress(); });
    if (every) ctlEditor->Delete();
    else ctlEditor->Processing().Erase();
}

void frmLumoEdit::AudioSelectAll() {
    AudioCommand command(*this);
    if (!command) return;
    auto& view = ctlEditor->View();
    view.SetSelectionShown(true);
    view.SetSelectionStart(0);
    // Selects from sample 0 to the view's length, whole document.
    view.SetSelectionEnd(view.Length());
}

// Undo and redo change the audio, so both mark it edited: after a save, an undone edit is
// still a change the close must ask about. The markers are those the state reached had, as
// kept with the step; a marker set by hand since the step stays on its audio.
void frmLumoEdit::AudioUndo() {
    AudioCommand command(*this);
    if (!command || !ctlEditor->CanUndo()) return;
    SetAudioEdited();
    ScopeExit hide([this] { HideProgress(); });
    // The markers of the state undo reaches are those kept with the step it takes back.
    const MarkerSet now = HeldMarkers();
    // The marker sample positions are taken before the undo, while they still describe the state
    // being left.
    const auto nowAt = MarkerSamples();
    // Read before Undo because undo takes back the current step; redo instead reads the step after
    // Redo, the one it reaches.
    const std::uint64_t step = ctlEditor->CurrentStep();
    {
        // While the flag is set, the audio-changed handler skips its new-audio marker rules; the
        // flag is cleared as soon as Undo returns.
        ScopedFlag restoring(restoringAudio_, true);
        ctlEditor->Undo();
    }
    bool apply = false;
    // When the kept markers cannot be put back, the marker fields are refreshed from the current
    // state without applying them.
    if (!PutBackMarkers(step, true, now, nowAt)) UpdateMarkerFields(apply);
    UpdateButtons();
}

void frmLumoEdit::AudioRedo() {
    AudioCommand command(*this);
    if (!command || !ctlEditor->CanRedo()) return;
    SetAudioEdited();
    ScopeExit hide([this] { HideProgress(); });
    const MarkerSet now = HeldMarkers();
    const auto nowAt = MarkerSamples();
    {
        ScopedFlag restoring(restoringAudio_, true);
        ctlEditor->Redo();
    }
    bool apply = false;
    // The false argument marks this as a redo, the step it reaches being the one whose markers are
    // put back.
    if (!PutBackMarkers(ctlEditor->CurrentStep(), false, now, nowAt)) UpdateMarkerFields(apply);
    UpdateButtons();
}

void frmLumoEdit::AudioInsertFile(bool MixInsert) {
    AudioCommand command(*this);
    if (!command) return;
    ShowProgress("Insert File..");
    // The pointer is reset here as well, since the hourglass set further down stays until the
    // method returns.
    ScopeExit hide([this] {
        HideProgress();
        SetMousePointer(PointerDefault);
    });
    Selector.Filter = "Audio Files|*.wav;*.mp2;*.mp3;*.wma;*.ogg|All Files|*.*";
    Selector.FilterIndex = 1;
    Selector.DialogTitle = "Select the file that you want to insert into this audio:";
    Selector.Flags = 4100;
    // With CancelError on, a cancelled dialog arrives as a RuntimeError numbered Cancelled, which
    // returns quietly; any other error is rethrown.
    Selector.CancelError = true;
    Selector.DefaultExt = "WAV";
    Selector.FileName.clear();
    Selector.Owner = this;
    try {
        Selector.ShowOpen();
    } catch (const platform::RuntimeError& e) {
        if (e.Number() == platform::err::Cancelled) return;
        throw;
    }
    const std::string chosen = TrimBlanks(Selector.FileName);
    const std::string path = helpers::FileHelper().FullPath(chosen);
    // A full path longer than the system takes cannot reach the file: say so, not that it is missing.
    const bool found = helpers::FileHelper().FileSize(chosen) > 0;
    // Both the chosen name and its full path must have a size above zero; the long-path message is
    // shown only when the chosen name was found and the full path reaches PATH_MAX, otherwise the
    // file is reported missing.
    if (!found || helpers::FileHelper().FileSize(path) <= 0) {
        // Hidden before the message box so the panel is not left showing behind it; the scope
        // guard hides it again on return.
        HideProgress();
        platform::MsgBox(found && path.size() >= PATH_MAX
                             ? "The file you chose (" + chosen + ") cannot be inserted because its full path is longer than the system allows"
                             : "The file you chose (" + chosen + ") cannot be found",
                         platform::MsgButtons::OK, platform::MsgIcon::Information);
        return;
    }
    SetMousePointer(PointerHourglass);
    if (!MixInsert) {
        {
            ctlEditor->BeginEdit();
            ScopeExit end([this] { ctlEditor->EndEdit(); });
            ctlEditor->InsertFile(path);
        }
        SetAudioEdited();
        return;
    }
    // A mix insert shares the mix-paste levels and dialog, and runs without a BeginEdit and
    // EndEdit pair.
    MixLevels m = ReadMixLevels();
    if (!Transform().MixPaste(m.original, m.added)) return;
    StoreMixLevels(m);
    ctlEditor->MixInsertFile(m.original, path, m.added);
    SetAudioEdited();
}

// ---- the effects ----------------------------------------------------------------------------

void frmLumoEdit::ProcessAudioButton(const std::string& ButtonKey) {
    // Lowercased so keys match whatever their case.
    const std::string key = Lower(ButtonKey);
    if (key == "undo") return AudioUndo();
    if (key == "redo") return AudioRedo();
    if (key == "cut") return AudioCut();
    if (key == "copy") return AudioCopy();
    if (key == "exportsectiontowav") {
        AudioCommand command(*this);
        if (command) SaveAsFile("", true); // the selection, through the save-as path
        return;
    }
    if (key == "exportsectiontohditem") return; // needs a host audiowall
    if (key == "paste") return AudioPaste();
    if (key == "delete") return AudioDeleteSelection();

    static const char* const kEffects[] = {"erase",    "silence",     "reverse", "amplify", "normalise",
                                           "deletesilence", "timestretch", "fadein",  "fadeout", "stereo"};
    // Unknown keys return here, before any AudioCommand is built.
    if (std::none_of(std::begin(kEffects), std::end(kEffects), [&](const char* k) { return key == k; })) return;
    AudioCommand command(*this);
    if (!command) return;
    auto& processing = ctlEditor->Processing();
    // Whatever the call does (an empty selection, no channel selected and a failure raise no
    // audio-changed event), the panel goes when it returns.
    ScopeExit hide([this] { HideProgress(); });
    // The audio is marked edited and the panel shown only once an effect is about to run, so an
    // effect cancelled in its dialog changes nothing.
    auto run = [this](const std::string& caption, auto&& call) {
        SetAudioEdited();
        ShowProgress(caption);
        call();
    };
    // The level effects switch the clipping guard off for themselves and always back on.
    auto unguarded = [&processing](auto&& call) {
        processing.SetTransformOption(false);
        // The guard puts the option back even when the effect throws.
        ScopeExit guard([&processing] { processing.SetTransformOption(true); });
        call();
    };

    if (key == "erase") {
        run("Erasing...", [&] { processing.Erase(); });
    } else if (key == "silence") {
        // Stored seconds, default 1.5, kept between 0.001 and 2000.
        const double stored = PreferenceNumber("EditorInsertSilence", 1.5, 0.001, 2000);
        std::string answer;
        // A true result from the input box ends the command with nothing inserted.
        if (GoodInputBox("What duration of silence (in seconds) do you want to insert?", "Insert Silence",
                         platform::FormatSingle(static_cast<float>(stored)), 0, answer, this, "", true))
            return;
        double seconds = 0;
        // An answer that fails to parse becomes 0, which the range test below rejects; the negated
        // test also rejects NaN.
        try {
            seconds = platform::Val(answer);
        } catch (...) {
            seconds = 0;
        }
        if (!(seconds >= 0.001 && seconds <= 2000)) {
            platform::MsgBox("You must enter a duration from 0.001 to 2000", platform::MsgButtons::OK,
                             platform::MsgIcon::Exclamation);
            return;
        }
        Preferences().SetPreference("EditorInsertSilence", static_cast<float>(seconds), 1.5f);
        // Seconds become milliseconds: 1.5 gives 1500.
        run("Inserting Silence...", [&] { processing.InsertSilence(platform::ToInt32(seconds * 1000)); });
    } else if (key == "reverse") {
        run("Reversing...", [&] { processing.Reverse(); });
    } else if (key == "amplify") {
        // Defaults to 100 within 1 to 2000; the caption then reads, for 150, "Amplifying by
        // 150%...".
        std::int16_t level = PreferenceLevel("EditorAmplifyPercentage", 100, 1, 2000);
        if (!Transform().Amplify(level)) return;
        Preferences().SetPreference("EditorAmplifyPercentage", level, 100);
        run("Amplifying by " + std::to_string(level) + "%...",
            [&] { unguarded([&] { processing.Amplify(level); }); });
    } else if (key == "normalise") {
        std::int16_t level = PreferenceLevel("EditorNormalisePercentage", 100, 1, 100);
        // Starts false each time; only the dialog can turn DC bias removal on, and it is not
        // stored.
        bool dcBias = false;
        if (!Transform().Normalise(level, dcBias)) return;
        Preferences().SetPreference("EditorNormalisePercentage", level, 100);
        run("Normalising to " + std::to_string(level) + "%...", [&] { processing.Normalise(level, dcBias); });
    } else if (key == "deletesilence") {
        // The threshold is stored positive, 0 to 92, and passed negated: 60 reaches DeleteSilence
        // as -60.
        std::int16_t threshold = PreferenceLevel("EditorDeleteSilenceThreshold", 60, 0, 92);
        std::int32_t attack = PreferenceLong("EditorDeleteSilenceAttackms", 100, 0, 1048576);
        std::int32_t release = PreferenceLong("EditorDeleteSilenceReleasems", 25, 0, 1048576);
        if (!Transform().DeleteSilence(threshold, attack, release)) return;
        Preferences().SetPreference("EditorDeleteSilenceThreshold", threshold, 60);
        Preferences().SetPreference("EditorDeleteSilenceAttackms", attack, 100);
        Preferences().SetPreference("EditorDeleteSilenceReleasems", release, 25);
        run("Deleting Silence...", [&] {
            processing.DeleteSilence(-static_cast<float>(threshold), static_cast<float>(attack),
                                     static_cast<float>(release));
        });
    } else if (key == "timestretch") {
        // Without a selection there is nothing to give a new length to.
        if (!AudioSelected() || !(SelectedLength > 0)) {
            platform::MsgBox("You must select the audio that you want to time stretch first", platform::MsgButtons::OK,
                             platform::MsgIcon::Exclamation);
            return;
        }
        const double current = SelectedLength;
        // Nothing stored (-1) reads as the shortest length, 0.1 s.
        auto newLength = static_cast<float>(PreferenceNumber("EditorTimeStretchNewLength", -1, 0.1, 4 * current));
        // Stored as 1 or 0; any non-zero stored value reads as keeping the pitch.
        bool keepPitch = PreferenceNumber("EditorTimeStretchPreservePitch", 0, -1e9, 1e9) != 0;
        if (!Transform().Stretch(current, newLength, keepPitch)) return;
        Preferences().SetPreference("EditorTimeStretchNewLength", newLength, -1.0f);
        Preferences().SetPreference("EditorTimeStretchPreservePitch", keepPitch ? 1 : 0, 0);
        // The old length over the new, as a percentage: a 10 s selection stretched to 8 s gives
        // 125.
        const auto ratio = static_cast<float>(current / newLength * 100.0);
        run("Time Stretching...", [&] {
            // Keeping the pitch uses TimeStretch; otherwise ChangeSpeed takes the same ratio, so
            // length and pitch change together.
            if (keepPitch) processing.TimeStretch(ratio);
            else processing.ChangeSpeed(ratio);
        });
    } else if (key == "fadein") {
        run("Fade in...", [&] { unguarded([&] { processing.Fade(0, 100); }); });
    } else if (key == "fadeout") {
        run("Fade out...", [&] { unguarded([&] { processing.Fade(100, 0); }); });
    } else if (key == "stereo") {
        // Stereo selects both channels for later edits and marks nothing edited.
        ApplyChannels(true, true);
    }
}

// The channels later edits touch. Without a document there is nothing to choose; a mono
// document keeps its only channel whichever side is asked for, so edits never silently do
// nothing.
void frmLumoEdit::ApplyChannels(bool left, bool right) {
    if (!bAudioOpen_ || !ctlEditor->HasDocument()) return;
    auto& channels = ctlEditor->Channels();
    const int count = channels.Count();
    for (int i = 1; i <= count; ++i) {
        channels.SetCurrent(i);
        // With two channels, left on and right off, channel 1 is selected and channel 2 is not;
        // channels past the second are selected only when both sides are asked for, and a single
        // channel always is.
        const bool on = count < 2 || (i == 1 ? left : i == 2 ? right : left && right);
        channels.SetSelected(on);
        // Every channel is enabled whether or not it is selected.
        channels.SetEnabled(true);
    }
}

} // namespace lumoedit
