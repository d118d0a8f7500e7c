// The window's own keys (seen before the focused control), the click on the audio cover, and
// the library's item-editing interface: each picks an existing operation of the window.
#include "editor/document/frmLumoEdit.h"

#include "platform/base/MessageBox.h"
#include "platform/ui/Handlers.h"
#include "shared/helpers/FileHelper.h"
#include "shared/helpers/Utility.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <cmath>

namespace lumoedit {

using namespace platform::ui;
namespace audio = platform::audio;

namespace {

// The item-editing interface object a host holds: it forwards to the window while the
// window lives.
class EditItemForWindow : public rozuzezer::iEditHardDiskItem {
public:
    // Holds the window through a QPointer, which Qt sets to null when the window object is
    // destroyed; after that, both calls return false without touching it.
    explicit EditItemForWindow(frmLumoEdit* w) : window_(w) {}
    // A host may hold the object longer than the window lives: it then does nothing.
    bool EditInformation(std::int32_t InfoType) override {
        return window_ && window_->iEditHardDiskItem_EditInformation(InfoType);
    }
    bool PlayAudio(std::int32_t AudioType) override { return window_ && window_->iEditHardDiskItem_PlayAudio(AudioType); }

private:
    QPointer<frmLumoEdit> window_;
};

// True when the focused widget is the audio editor itself or any widget inside it. With no focused
// widget anywhere, it is false.
bool EditorHasFocus(const frmLumoEdit& w) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == w.ctlEditor || w.ctlEditor->isAncestorOf(focus));
}

// Checks the focused widget in any window, not only this one. Comma and period are left to line,
// rich-text and plain-text boxes so they can be typed there.
bool TextHasFocus() {
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus);
}

} // namespace

// Created on the first call and kept in itemEditing_, so every later caller gets the same object.
platform::component::Ref<rozuzezer::iEditHardDiskItem> frmLumoEdit::ItemEditing() {
    if (!itemEditing_) itemEditing_ = platform::component::MakeRef<EditItemForWindow>(this);
    return itemEditing_;
}

// Setting KeyCode to 0 consumes the key. A key that is already 0 is ignored. While the
// outside-editor notice is showing, every key goes on untouched.
void frmLumoEdit::Form_KeyDown(int& KeyCode, int Shift) {
    if (KeyCode == 0) return;
    if (pnlAudioEditorRunning->isVisible()) return;
    const bool editor = EditorHasFocus(*this);
    switch (KeyCode) {
    case 'C':
    case 'X':
    case 'V':
        // Any modifier, with the audio editor focused, turns C, X or V into the audio toolbar's
        // copy, cut or paste. Without a modifier, the key reaches the control.
        if (Shift != 0 && editor) {
            const char* key = KeyCode == 'C' ? "copy" : KeyCode == 'X' ? "cut" : "paste";
            KeyCode = 0;
            ProcessAudioButton(key);
        }
        break;
    case vk::Tab:
        if ((Shift & CtrlMask) && tbsCartDetails->isVisible()) {
            const int n = tbsCartDetails->TabCount();
            if (n > 0) {
                const int t = tbsCartDetails->Tab();
                // The tab wraps at both ends. With n = 3 and t = 0, Ctrl+Shift gives (0+3-1)%3 = 2
                // and Ctrl alone gives 1; from t = 2, Ctrl gives 0.
                tbsCartDetails->SetTab((Shift & ShiftMask) ? (t + n - 1) % n : (t + n + 1) % n);
                tbsCartDetails->setFocus();
            }
        }
        break;
    case vk::OemComma:
    case vk::OemPeriod: {
        if (TextHasFocus()) break;
        // The step is in seconds: Shift alone gives 5 and Ctrl alone gives 0.25. No modifier or
        // any other combination gives 1.
        const double step = Shift == ShiftMask ? 5.0 : Shift == CtrlMask ? 0.25 : 1.0;
        const double sign = KeyCode == vk::OemComma ? -1.0 : 1.0;
        if (bAudioOpen_) {
            const int state = ctlEditor->State();
            // In any state other than idle or playing, the key is left unhandled and KeyCode stays
            // as it was.
            if (state != audio::kStateIdle && state != audio::kStatePlaying) break;
            auto& view = ctlEditor->View();
            const double p = static_cast<double>(view.Position());
            // Position, step and length are all in samples. The target is kept within 0 to the
            // length and then rounded to the nearest sample.
            const double s = static_cast<double>(view.MsToSamples(step * 1000.0));
            const double l = static_cast<double>(view.Length());
            const double target = helpers::cUtility::ClampDouble(p + sign * s, 0, l);
            view.SetPosition(static_cast<std::int64_t>(std::nearbyint(target)));
            // While playing, Play is called again after the position moves, and the buttons are
            // then refreshed.
            if (state == audio::kStatePlaying) {
                ctlEditor->Play();
                UpdateButtons();
            }
        } else if (LumoPlayer1->State() != audio::kPlayerEmpty) {
            // The player's own length: an item without metadata has no end of audio.
            const double p = LumoPlayer1->Position();
            // The player path works in seconds, unlike the editor path. The clamped result is
            // narrowed to float for Seek.
            const double e = LumoPlayer1->Length();
            LumoPlayer1->Seek(static_cast<float>(helpers::cUtility::ClampDouble(p + sign * step, 0, e)));
        }
        break;
    }
    case vk::Insert:
        if (Shift == 0) {
            // Consumed first: a key left to go on after the outside editor's wait comes back
            // to the window's preview and would start it once more.
            KeyCode = 0;
            EditInAudioEditor();
        }
        break;
    case vk::Return:
        if (Shift == CtrlMask) {
            // The key is consumed whatever the outcome, but the window unloads only after a
            // successful save.
            const bool saved = SaveItem();
            KeyCode = 0;
            if (saved) Unload();
        }
        break;
    case vk::Delete:
        // Away from the audio editor, Delete goes on to the focused control.
        if (editor) {
            AudioDeleteSelection();
            KeyCode = 0;
        }
        break;
    default: break;
    }
}

// 27 is Escape. It stops playback if the editor is playing and otherwise closes the window; either
// way the key is consumed.
void frmLumoEdit::Form_KeyPress(int& KeyAscii) {
    if (KeyAscii == 27) {
        KeyAscii = 0;
        if (ctlEditor->State() == audio::kStatePlaying) cmdStop_Click();
        else Unload();
        return;
    }
    // 32 is space. It is consumed whenever the editor has focus, even in states where none of
    // these buttons runs.
    if (KeyAscii == 32 && EditorHasFocus(*this)) {
        KeyAscii = 0;
        switch (ctlEditor->State()) {
        case audio::kStateIdle: cmdPlay_Click(); break;
        case audio::kStatePlaying: cmdStop_Click(); break;
        case audio::kStatePaused: cmdPause_Click(); break;
        default: break;
        }
    }
}

// Both the picture and the label go through one handler, so both share its enabled check.
void frmLumoEdit::imgUncoverAudio_Click() { lblUncoverAudio_Click(); }

void frmLumoEdit::lblUncoverAudio_Click() {
    if (!lblUncoverAudio->isEnabled()) return;
    int flags = 0;
    // A true result means the editor was set up. On false, the cover goes back over the hidden
    // editor.
    if (SetupEditor(flags)) return;
    // Audio that cannot be opened for editing is said so, and the cover comes back over the
    // empty component.
    if (cAudioInformation)
        platform::MsgBox("The audio file could not be opened because it is corrupt or in an unsupported format",
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    // The cover is raised to the top of the z-order so it lies over the editor component.
    pnlAudioEditorCover->setVisible(true);
    ZOrder(pnlAudioEditorCover, 0);
    ctlEditor->setVisible(false);
    UpdateButtons();
}

bool frmLumoEdit::iEditHardDiskItem_EditInformation(std::int32_t InfoType) {
    // Pending events are handled and the window repainted only when it is visible; a hidden window
    // goes straight to the tabs.
    if (isVisible()) {
        QApplication::processEvents();
        Refresh();
        QApplication::processEvents();
    }
    // This also stores the descriptions setting in the preferences and re-runs the layout.
    SetDisplayDescriptions(true);
    // A timing value of -1 leaves the timing tab as it is.
    auto tabs = [this](int details, int timing) {
        tbsCartDetails->SetTab(details);
        if (timing >= 0) tbsTiming->SetTab(timing);
    };
    // Focus moves only to a widget that is both visible and enabled.
    auto focus = [](QWidget* w) {
        if (w->isVisible() && w->isEnabled()) w->setFocus();
    };
    switch (InfoType) {
    case rozuzezer::ehdDescriptions: tabs(0, -1); focus(txtDescription[1]); break;
    case rozuzezer::ehdIntroStart: tabs(0, 0); cmdSetIntroStart->SetValue(true); break;
    case rozuzezer::ehdIntroEnd: tabs(0, 0); cmdSetIntroEnd->SetValue(true); break;
    case rozuzezer::ehdExtro: tabs(0, 0); cmdSetExtro->SetValue(true); break;
    case rozuzezer::ehdHookStart:
    // The hook end has no case of its own here; it selects the hook-start button.
    case rozuzezer::ehdHookEnd: tabs(0, 0); cmdSetHookStart->SetValue(true); break;
    // The loop checkbox is ticked before either loop button is set.
    case rozuzezer::ehdLoopStart: tabs(0, 1); chkLoop->SetValue(1); cmdSetLoopStart->SetValue(true); break;
    case rozuzezer::ehdLoopEnd: tabs(0, 1); chkLoop->SetValue(1); cmdSetLoopEnd->SetValue(true); break;
    case rozuzezer::ehdLength: tabs(0, 0); break;
    case rozuzezer::ehdNotes: tabs(1, -1); focus(txtNotes); break;
    case rozuzezer::ehdDAB: tabs(1, -1); focus(txtDAB); break;
    case rozuzezer::ehdWeb: tabs(1, -1); focus(txtWebNotes); break;
    case rozuzezer::ehdURL: tabs(1, -1); focus(txtArtistWebLink); break;
    case rozuzezer::ehdCopyright: tabs(2, -1); focus(txtProductTitle); break;
    default: break;
    }
    // Returns false for every InfoType. An unknown type still shows the descriptions and refreshes
    // the window.
    return false;
}

// Ignores the audio type and always returns false.
bool frmLumoEdit::iEditHardDiskItem_PlayAudio(std::int32_t) { return false; }

} // namespace lumoedit
