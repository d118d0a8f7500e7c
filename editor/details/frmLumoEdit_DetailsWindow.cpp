// What the document side calls of the details side: the hardware-line lists, the loop and
// colour options. The marker boxes are frmLumoEdit_Markers.cpp.
#include "editor/document/frmLumoEdit.h"

#include "editor/details/DetailText.h"
#include "editor/shell/LumoEdit_FN.h"
#include "platform/ui/Handlers.h"

#include <algorithm>
#include <cmath>

namespace lumoedit {

using namespace platform::ui;

namespace {

// Enables or disables a box and gives it the window background while usable and the button-face
// background while not, so a disabled box looks greyed like the other disabled controls.
void Usable(QWidget* box, bool on) {
    box->setEnabled(on);
    SetBackColor(box, on ? syscolour::Window : syscolour::ButtonFace);
}

} // namespace

// Connects each details control to its handler. Each hardware-line list gets three paths (click,
// change and a filtered key press) that all end in the list's own change handler. The action-type
// lists only mark the text edited.
void frmLumoEdit::ConnectDetailsHandlers() {
    On(chkLoop, &CheckBox::Click, this, &frmLumoEdit::chkLoop_Click, "chkLoop_Click");
    On(chkMaxLoop, &CheckBox::Click, this, &frmLumoEdit::chkMaxLoop_Click, "chkMaxLoop_Click");
    On(chkCustomColours, &CheckBox::Click, this, &frmLumoEdit::chkCustomColours_Click, "chkCustomColours_Click");
    const std::pair<ComboBox*, void (frmLumoEdit::*)()> lines[] = {
        {comboIntroStartHWLine, &frmLumoEdit::comboIntroStartHWLine_Change},
        {comboIntroEndHWLine, &frmLumoEdit::comboIntroEndHWLine_Change},
        {comboExtroHWLine, &frmLumoEdit::comboExtroHWLine_Change},
        {comboHookStartHWLine, &frmLumoEdit::comboHookStartHWLine_Change},
        {comboHookEndHWLine, &frmLumoEdit::comboHookEndHWLine_Change}};
    // Each line list is paired with its own change handler, so a change re-enables the right
    // action box.
    for (const auto& [list, handler] : lines) {
        On(list, &ComboBox::Click, this, handler, "HWLine_Click");
        On(list, &ComboBox::Change, this, handler, "HWLine_Change");
        // A lambda cannot capture structured bindings before C++20, so the pair is copied into
        // plain locals for the capture.
        ComboBox* l = list;
        auto changed = handler;
        OnCall(list, &ComboBox::KeyPress, this,
               [this, l, changed](int& key) {
                   // A key the filter swallows ends here; a key the type-ahead used still
                   // counts as a change.
                   key = details::NumericKey(key);
                   // Zero means the numeric filter swallowed the key: neither type-ahead nor the
                   // change handler runs.
                   if (key == 0) return;
                   comboHWLine_KeyPress(l, key);
                   (this->*changed)();
               },
               "HWLine_KeyPress");
    }
    for (ComboBox* type : {comboIntroStartHWType, comboIntroEndHWType, comboExtroHWType, comboHookStartHWType,
                           comboHookEndHWType}) {
        On(type, &ComboBox::Click, this, &frmLumoEdit::comboHWType_Change, "HWType_Click");
        On(type, &ComboBox::Change, this, &frmLumoEdit::comboHWType_Change, "HWType_Change");
    }
    const std::pair<CommandButton*, void (frmLumoEdit::*)()> sets[] = {
        {cmdSetIntroStart, &frmLumoEdit::cmdSetIntroStart_Click}, {cmdSetIntroEnd, &frmLumoEdit::cmdSetIntroEnd_Click},
        {cmdSetExtro, &frmLumoEdit::cmdSetExtro_Click},           {cmdSetHookStart, &frmLumoEdit::cmdSetHookStart_Click},
        {cmdSetHookEnd, &frmLumoEdit::cmdSetHookEnd_Click},       {cmdSetLoopStart, &frmLumoEdit::cmdSetLoopStart_Click},
        {cmdSetLoopEnd, &frmLumoEdit::cmdSetLoopEnd_Click}};
    for (const auto& [button, handler] : sets) On(button, &CommandButton::Click, this, handler, "cmdSet_Click");
    On(chkLoopJump, &CheckBox::Click, this, &frmLumoEdit::chkLoopJump_Click, "chkLoopJump_Click");
    const std::pair<CommandButton*, void (frmLumoEdit::*)()> pictures[] = {
        {cmdNextPicture, &frmLumoEdit::cmdNextPicture_Click}, {cmdPreviousPicture, &frmLumoEdit::cmdPreviousPicture_Click},
        {cmdClearPic, &frmLumoEdit::cmdClearPic_Click},       {cmdMovePicUp, &frmLumoEdit::cmdMovePicUp_Click},
        {cmdMovePicDown, &frmLumoEdit::cmdMovePicDown_Click}, {cmdImportPicture, &frmLumoEdit::cmdImportPicture_Click},
        {cmdEraseLastPlays, &frmLumoEdit::cmdEraseLastPlays_Click}};
    for (const auto& [button, handler] : pictures) On(button, &CommandButton::Click, this, handler, "Picture_Click");
    On(picCopyright1, &PictureBox::Resize, this, &frmLumoEdit::picCopyright1_Resize, "picCopyright1_Resize");
    // The field and air-window connections are made after the details controls, in the same call.
    ConnectDetailFields();
    ConnectAirWindow();
}

void frmLumoEdit::comboHWLine_KeyPress(ComboBox* LineList, int& KeyAscii) {
    // Type-ahead gets true only when the list holds more than one entry. A list holding only the
    // "<N/A>" entry that FillHardwareCombos puts first gets false.
    KeyAscii = TypeAhead(LineList, KeyAscii, LineList->ListCount() > 1);
}

void frmLumoEdit::comboHWType_Change() {
    // While bLoadingInfo is set, changes come from loading the item and do not count as the user's
    // edits.
    if (!bLoadingInfo) SetTextEdited();
}

void frmLumoEdit::FillHardwareCombos(ComboBox* LineList, ComboBox* ActionList) {
    LineList->Clear();
    LineList->AddItem("<N/A>");
    // Index 0 is "<N/A>", so a freshly filled pair starts with its action box unusable (ListIndex
    // 0 is not >= 1).
    LineList->SetListIndex(0);
    for (const char* action : {"Clear", "Set", "Flash", "Pulse"}) ActionList->AddItem(action);
    ActionList->SetListIndex(0);
    Usable(ActionList, LineList->ListIndex() >= 1);
}

void frmLumoEdit::SelectComboByItemData(std::int16_t Value, ComboBox* LineList, ComboBox* ActionList) {
    std::int32_t action = 0;
    // If the value does not decode, both lists fall back to their first entry. The ListCount
    // guards skip setting an index on an empty list.
    if (!DecodeHardwareLine(Value, 0, action)) {
        if (LineList->ListCount() > 0) LineList->SetListIndex(0);
        if (ActionList->ListCount() > 0) ActionList->SetListIndex(0);
    }
}

namespace {
// Shared by the five line handlers. Only a real line (index 1 or above, past "<N/A>") makes the
// paired action box usable.
void LineChanged(frmLumoEdit& w, ComboBox* line, ComboBox* action) {
    if (!w.bLoadingInfo) w.SetTextEdited();
    Usable(action, line->ListIndex() >= 1);
}
} // namespace

void frmLumoEdit::comboIntroStartHWLine_Change() { LineChanged(*this, comboIntroStartHWLine, comboIntroStartHWType); }
void frmLumoEdit::comboIntroEndHWLine_Change() { LineChanged(*this, comboIntroEndHWLine, comboIntroEndHWType); }
void frmLumoEdit::comboExtroHWLine_Change() { LineChanged(*this, comboExtroHWLine, comboExtroHWType); }
void frmLumoEdit::comboHookStartHWLine_Change() { LineChanged(*this, comboHookStartHWLine, comboHookStartHWType); }
void frmLumoEdit::comboHookEndHWLine_Change() { LineChanged(*this, comboHookEndHWLine, comboHookEndHWType); }

void frmLumoEdit::chkLoop_Click() {
    const bool on = chkLoop->Value() != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{fraLooping, lblLoopStartDesc, lblLoopEndDesc, cmdSetLoopStart,
                                                      cmdSetLoopEnd, chkMaxLoop, chkLoopJump, lblLoopCount, cmdPlayLoop})
        w->setEnabled(on);
    Usable(mtxtLoopStart, on);
    Usable(mtxtLoopEnd, on);
    // Runs even while loading, so the max-loop box follows the loop tick. Outside loading, it also
    // stores LoopNumberLoops.
    chkMaxLoop_Click();
    if (!bLoadingInfo) {
        // The user's own setting: undo and redo carry it as it is.
        loopSetAt_ = ++markerClock_;
        // This runs before SetTextEdited and ApplyMarkers, so the regions handed over already
        // lack, or regain, the kept loop.
        LoopMarkersFollowOption(on);
        SetTextEdited();
        UpdateButtons();
        ApplyMarkers();
    }
}

// An unticked loop option must not leave loop markers in the item: saved, they would tick the
// option again when the file is opened. They are kept aside instead (following the audio
// through its edits), and a re-tick brings them back as the loop boxes take them.
void frmLumoEdit::LoopMarkersFollowOption(bool on) {
    const rozuzezer::cHardDiskItem& item = *cAudioInformation;
    if (!on) {
        // The item's loop moves into the kept values and the item's loop times become 0. If both
        // times are already 0, the kept values are left untouched.
        if (item.LoopStart != 0 || item.LoopEnd != 0) HoldLoop(false, item.LoopStart, item.LoopEnd, false);
        return;
    }
    // A loop is restored only when the item holds none of its own and something was kept.
    if (item.LoopStart != 0 || item.LoopEnd != 0 || (keptLoopStart_ == 0 && keptLoopEnd_ == 0)) return;
    const float start = keptLoopStart_, end = keptLoopEnd_;
    // asTyped is true here, so the boxes read the times back through their rules, which clamp a
    // ticked loop to its limits.
    HoldLoop(true, start, end, true);
    // The boxes hold hundredths: where their rules left a time at its rounding, the loop is
    // the one kept, to its sample.
    rozuzezer::cHardDiskItem& held = *cAudioInformation;
    auto exact = [](float& now, float kept) {
        // 0.0051 is just over half a hundredth. For example, a kept 12.3456 s that the box stores
        // as about 12.35 differs by at most 0.0051, so the exact 12.3456 is put back. A kept 3.0 s
        // that the rules clamped to 4.5 differs by 1.5 and stays at 4.5.
        if (std::fabs(static_cast<double>(now) - kept) <= 0.0051) now = kept;
    };
    exact(held.LoopStart, start);
    exact(held.LoopEnd, end);
}

void frmLumoEdit::chkMaxLoop_Click() {
    // The max-loop count applies only when both looping and max loop are ticked.
    const bool on = chkLoop->Value() != 0 && chkMaxLoop->Value() != 0;
    Usable(txtMaxLoop, on);
    if (bLoadingInfo) return;
    SetTextEdited();
    // Unticked, the count stored is 0.
    cAudioInformation->LoopNumberLoops = on ? details::LoopCount(txtMaxLoop->Text()) : 0;
}

void frmLumoEdit::chkCustomColours_Click() {
    if (!bLoadingInfo) SetTextEdited();
    const bool on = chkCustomColours->Value() != 0;
    fraCustomColours->setEnabled(on);
    cmdChangeBackgroundColour->setEnabled(on);
    cmdChangeForegroundColour->setEnabled(on);
    // Unticked, the boxes take the system window colours rather than the item's stored colours.
    const auto back = on ? static_cast<OleColour>(cAudioInformation->BackColour) : syscolour::Window;
    const auto text = on ? static_cast<OleColour>(cAudioInformation->TextColour) : syscolour::WindowText;
    // Only elements 1 to 3 of txtDescription are repainted. Element 0, if there is one, keeps its
    // colours.
    for (int i = 1; i <= 3; ++i) {
        SetBackColor(txtDescription[i], back);
        SetForeColor(txtDescription[i], text);
    }
}

} // namespace lumoedit
