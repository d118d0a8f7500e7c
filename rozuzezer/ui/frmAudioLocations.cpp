/*
 * Builds and runs the locations form: one row per cart range, each with a text box and a folder
 * picker, plus a check box that copies row 1 into every other row. SetVerudivur loads the form and
 * fills the rows from the wall. cmdOK_Click trims the rows, checks that each location due for
 * auto-creation can be made, and only then writes them into the wall. The settings button opens
 * the global settings on a fresh object built from the typed rows, not on the wall being edited.
 * Cancelled records how the form was left, and Form_Unload clears both it and the wall pointer.
 */
#include "rozuzezer/ui/frmAudioLocations.h"

#include "platform/base/MessageBox.h"
#include "platform/fs/Files.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Handlers.h"
#include "rozuzezer/ui/DialogSupport.h"
#include "shared/helpers/FileHelper.h"

#include <algorithm>
#include <string>
#include <vector>

namespace rozuzezer::ui {

using namespace platform::ui;
using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Row i reads entry i-1, so the table must hold a caption for each of the kRows rows.
const char* const kRowCaptions[] = {"Carts 1 to 1000:",     "Carts 1001 to 2000:", "Carts 2001 to 3000:",
                                    "Carts 3001 to 4000:",  "Carts 4001 to 5000:", "Carts 5001 to 6000:",
                                    "Carts 6001 to 7000:",  "Carts 7001 to 8000:", "Carts 8001 to 9000:",
                                    "Carts 9001 to 10000:", "Carts 10001 to..."};

} // namespace

frmAudioLocations::frmAudioLocations(QWidget* owner) : Form("frmAudioLocations", owner) {
    SetCaption("Verudivur Locations:");
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    QWidget* c = Client();
    const QIcon browse = ThemeIcon("folder-open");
    for (int i = 1; i <= kRows; ++i) {
        // Positions are in twips: rows start at 240 and are 420 apart, so row 3 starts at
        // 240+2*420 = 1080.
        const double top = 240 + (i - 1) * 420.0;
        const std::string index = "(" + std::to_string(i) + ")";
        Label2[i] = new Label(c, "Label2" + index, kRowCaptions[i - 1]);
        Move(Label2[i], 240, top + 45, 2100, 285);
        txtCartLocations[i] = new TextBox(c, "txtCartLocations" + index);
        txtCartLocations[i]->SetMaxLength(255);
        Move(txtCartLocations[i], 2400, top, 5400, 330);
        cmdChangeCartLocation[i] = new CommandButton(c, "cmdChangeCartLocation" + index);
        cmdChangeCartLocation[i]->setIcon(browse);
        // Without a themed icon the button gets a text caption so that it is not blank.
        if (browse.isNull()) cmdChangeCartLocation[i]->SetCaption("...");
        cmdChangeCartLocation[i]->setToolTip(Q("Select the Folder that this part of the Verudivur is stored in"));
        Move(cmdChangeCartLocation[i], 7920, top - 15, 480, 360);
        // Each lambda captures i by value, so every row's handlers get that row's own index.
        OnCall(txtCartLocations[i], &TextBox::Change, this, [this, i] { txtCartLocations_Change(i); },
               "txtCartLocations_Change");
        OnCall(
            txtCartLocations[i], &TextBox::GotFocus, this,
            [this, i] { SelectAllOnFocusMove(txtCartLocations[i]); },
            "txtCartLocations_GotFocus");
        OnCall(cmdChangeCartLocation[i], &CommandButton::Click, this, [this, i] { cmdChangeCartLocation_Click(i); },
               "cmdChangeCartLocation_Click");
    }
    // The controls below the rows begin 60 twips after the last row's slot.
    const double below = 240 + kRows * 420.0 + 60;
    chkUseOneCartLocation = new CheckBox(c, "chkUseOneCartLocation", "Store all carts in the same location");
    Move(chkUseOneCartLocation, 2400, below, 6000, 300);
    cmdSettings = new CommandButton(c, "cmdSettings", "Global Verudivur Settings");
    cmdSettings->setToolTip(Q("Global Verudivur Settings"));
    cmdSettings->setIcon(ThemeIcon("configure"));
    Move(cmdSettings, 240, below + 540, 3000, 375);
    cmdOK = new CommandButton(c, "cmdOK", "OK");
    cmdOK->SetDefault(true);
    Move(cmdOK, 5805, below + 540, 1215, 375);
    cmdCancel = new CommandButton(c, "cmdCancel", "Cancel");
    cmdCancel->SetCancel(true);
    Move(cmdCancel, 7185, below + 540, 1215, 375);
    // The settings button starts disabled; txtCartLocations_Change enables it once row 1 holds
    // text.
    SetEnabled(cmdSettings, false);

    On(chkUseOneCartLocation, &CheckBox::Click, this, &frmAudioLocations::chkUseOneCartLocation_Click, "chkUseOneCartLocation_Click");
    On(cmdOK, &CommandButton::Click, this, &frmAudioLocations::cmdOK_Click, "cmdOK_Click");
    On(cmdCancel, &CommandButton::Click, this, &frmAudioLocations::cmdCancel_Click, "cmdCancel_Click");
    On(cmdSettings, &CommandButton::Click, this, &frmAudioLocations::cmdSettings_Click, "cmdSettings_Click");
    // The height leaves room for the button line: below+540 plus its 375 height is below+915, and
    // 120 more twips of margin gives below+1035.
    SetClientSizeTwips(this, 8640, below + 1035);
}

frmAudioLocations::~frmAudioLocations() { DisconnectFromWindow(this); }

void frmAudioLocations::Form_Load() {
    Cancelled = false;
    SetMousePointer(PointerDefault);
}

void frmAudioLocations::Form_QueryUnload(int& Cancel, int UnloadMode) {
    // The close box is Cancel: nothing is written and no folder gets created.
    if (UnloadMode == FormControlMenu) {
        // Setting Cancel to 1 keeps the form from unloading; cmdCancel_Click hides it instead, so
        // the caller can still read Cancelled as true.
        Cancel = 1;
        cmdCancel_Click();
    }
}

void frmAudioLocations::Form_Unload(int& /*Cancel*/) {
    Cancelled = false;
    // With the pointer cleared, OK does nothing until SetVerudivur is called again.
    wall_ = nullptr;
}

void frmAudioLocations::SetVerudivur(cRozuzezer* wall) {
    Cancelled = false;
    // A null wall only clears Cancelled; the form is neither loaded nor filled.
    if (!wall) return;
    if (!IsLoaded()) Load();
    wall_ = wall;
    bool allSame = true;
    for (int i = 1; i <= kRows; ++i) {
        // Every row is filled, and AudioLocation gives "" for an index past NumberAudioLocations,
        // so those rows come out empty.
        txtCartLocations[i]->SetText(Trim(wall->AudioLocation(static_cast<std::int16_t>(i))));
        // Empty rows count too: rows that are all empty still set the check box.
        if (txtCartLocations[i]->Text() != txtCartLocations[1]->Text()) allSame = false;
    }
    // Run once so the settings button reflects the text just loaded into row 1.
    txtCartLocations_Change(1);
    // When the rows differ, the check box is left as it was, not cleared.
    if (allSame) chkUseOneCartLocation->SetValue(1);
}

void frmAudioLocations::chkUseOneCartLocation_Click() {
    const bool one = chkUseOneCartLocation->Value() != 0;
    for (int i = 2; i <= kRows; ++i) {
        // Turning the option off keeps the copied text; it only enables rows 2 onward again.
        if (one) txtCartLocations[i]->SetText(txtCartLocations[1]->Text());
        SetEnabled(Label2[i], !one);
        SetEnabled(txtCartLocations[i], !one);
        SetEnabled(cmdChangeCartLocation[i], !one);
    }
}

void frmAudioLocations::txtCartLocations_Change(int /*Index*/) {
    // Every row's Change runs this, but only row 1's text is copied, so an edit to another row
    // while the box is ticked is overwritten.
    if (chkUseOneCartLocation->Value() != 0)
        for (int i = 2; i <= kRows; ++i) txtCartLocations[i]->SetText(txtCartLocations[1]->Text());
    SetEnabled(cmdSettings, !Trim(txtCartLocations[1]->Text()).empty());
}

void frmAudioLocations::cmdChangeCartLocation_Click(int Index) {
    // Guards the control arrays, which hold rows 1 to kRows only.
    if (Index < 1 || Index > kRows) return;
    CommonDialog dialog;
    dialog.Owner = this;
    const std::string folder =
        dialog.BrowseForFolder("Select the directory that the audio is stored in", txtCartLocations[Index]->Text());
    // An empty result keeps the current text.
    if (!folder.empty()) txtCartLocations[Index]->SetText(Trim(folder));
}

void frmAudioLocations::cmdOK_Click() {
    if (!wall_) return;
    // Rows past the wall's location count are ignored, and a wall with more locations than rows
    // keeps its later ones unchanged.
    const int count = std::min<int>(wall_->NumberAudioLocations(), kRows);
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i) {
        std::string row = Trim(txtCartLocations[i]->Text());
        // "/" alone is the root folder, a real location; only a separator after a name goes.
        if (!row.empty() && (row.back() == '\\' || (row.back() == '/' && row.size() > 1))) row.pop_back();
        // The second Trim removes spaces left in front of the dropped separator: "D:\A \" loses
        // the backslash to become "D:\A ", then "D:\A".
        rows.push_back(Trim(row));
    }
    // Every location the caller will make must be one it can make, before anything is written:
    // a refused OK leaves the object and the disk as they were, and the dialog open.
    if (wall_->AutoCreateLocations)
        for (const std::string& row : rows)
            if (!row.empty() && !cRozuzezer::LocationCanBeMade(row)) {
                MsgBox("The Audio Location '" + row + "' could not be created", MsgButtons::OK, MsgIcon::Exclamation);
                return;
            }
    SetMousePointer(PointerHourglass);
    // Reached only after every check has passed; an empty row is written as an empty location.
    for (int i = 1; i <= count; ++i) wall_->SetAudioLocation(static_cast<std::int16_t>(i), rows[static_cast<std::size_t>(i - 1)]);
    Cancelled = false;
    // Hide rather than Unload, so the caller reads Cancelled before the adapter unloads the form
    // and Form_Unload resets it.
    Hide();
    SetMousePointer(PointerDefault);
}

void frmAudioLocations::cmdCancel_Click() {
    Cancelled = true;
    Hide();
}

void frmAudioLocations::cmdSettings_Click() {
    const std::string first = Trim(txtCartLocations[1]->Text());
    if (first.empty()) {
        MsgBox("You must enter a valid location for Carts 1 to 1000 before you can adjust the Verudivur's Settings",
               MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // Row 1 must already exist because the global settings file is read from that folder.
    if (!helpers::FileHelper().FolderExists(platform::fs::ResolveNoCase(first))) {
        MsgBox("The location entered for Carts 1 to 1000 must be created before you can adjust the Verudivur's Settings",
               MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // The separate object carries the typed, unsaved rows, so the wall being edited keeps its
    // locations until OK; the rows overwrite whatever the new object's constructor loaded.
    auto wall = platform::component::MakeRef<cRozuzezer>();
    // Without a wall, the count falls back to kRows.
    const std::int16_t count = wall_ ? wall_->NumberAudioLocations() : static_cast<std::int16_t>(kRows);
    wall->SetNumberAudioLocations(count);
    for (int i = 1; i <= std::min<int>(count, kRows); ++i)
        wall->SetAudioLocation(static_cast<std::int16_t>(i), Trim(txtCartLocations[i]->Text()));
    // The result is not checked: the settings dialog opens with whatever could be read from row
    // 1's folder.
    wall->GetRozuzezerSettings(wall->AudioLocation(1));
    wall->DisplaySettings();
}

} // namespace rozuzezer::ui
