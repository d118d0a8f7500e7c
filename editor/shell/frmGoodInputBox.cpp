/*
 * Builds and runs a small prompt dialog that returns typed text, a choice from a drop-down list or
 * editable combo, or the numbers of the rows picked in a multi-select list. GoodInputBox and
 * GoodInputChoice each create a fresh form, load it, show one input control and set one Return
 * flag. RunInputBox then shows the form and waits until OK or Cancel hides it, reads the answer
 * and unloads it. The hidden CancelL label carries the outcome ("1" cancelled, "0" confirmed) and
 * cmdOK_Click puts the answer in the form's tag, so both outlive the Hide that ends the wait. Both
 * entry points return true when the user cancelled.
 */
#include "editor/shell/frmGoodInputBox.h"

#include "editor/shell/ClientSize.h"
#include "editor/shell/LumoEdit_FN.h"
#include "platform/base/Numeric.h"

#include <QLineEdit>

#include <cmath>
#include <memory>

namespace lumoedit {

using namespace platform::ui;

namespace {
// Sizes are in the form kit's units. The buttons sit kMargin below the input control, OK to the
// left of Cancel with a kMargin gap: OK at 6000 - 240 - 2430 = 3330, ending at 4545, and Cancel at
// 6000 - 120 - 1215 = 4665.
constexpr double kMargin = 120, kWidth = 6000, kButtonW = 1215, kButtonH = 375;
}

frmGoodInputBox::frmGoodInputBox(QWidget* owner) : Form("frmGoodInputBox", owner) {
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    QWidget* c = Client();
    const double inner = kWidth - 2 * kMargin;
    Label1 = new Label(c, "Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Move(Label1, kMargin, kMargin, inner, 600);
    Text1 = new TextBox(c, "Text1");
    // All four input controls share one spot; callers make just one of them visible, and only the
    // multi-select list is taller.
    Move(Text1, kMargin, 840, inner, 315);
    comboList = new ComboBox(c, "comboList", ComboBox::DropDownList);
    Move(comboList, kMargin, 840, inner, 315);
    comboCombo = new ComboBox(c, "comboCombo", ComboBox::DropDownCombo);
    Move(comboCombo, kMargin, 840, inner, 315);
    listMulti = new ListBox(c, "listMulti", 2);
    Move(listMulti, kMargin, 840, inner, 1800);
    for (QWidget* w : std::initializer_list<QWidget*>{comboList, comboCombo, listMulti}) SetVisible(w, false);
    // TLength and CancelL are hidden labels that hold values: TLength holds the maximum text
    // length as text, and CancelL starts at "1" so that any way of closing other than OK counts as
    // cancelled.
    TLength = new Label(c, "TLength", "0");
    SetVisible(TLength, false);
    CancelL = new Label(c, "CancelL", "1");
    SetVisible(CancelL, false);
    cmdOk = new CommandButton(c, "cmdOk", "OK");
    cmdOk->SetDefault(true);
    cmdCancel = new CommandButton(c, "cmdCancel", "Cancel");
    cmdCancel->SetCancel(true);
    connect(cmdOk, &CommandButton::Click, this, &frmGoodInputBox::cmdOK_Click);
    connect(cmdCancel, &CommandButton::Click, this, &frmGoodInputBox::cmdCancel_Click);
    // Whenever TLength's caption changes, its number becomes Text1's maximum length.
    connect(TLength, &Label::Change, this, [this] { Text1->SetMaxLength(static_cast<int>(platform::Val(TLength->Caption()))); });
    connect(Text1, &TextBox::GotFocus, this, [this] { SelectAllOnFocusMove(Text1); });
    connect(comboCombo, &ComboBox::GotFocus, this, [this] { SelectAllOnFocusMove(comboCombo); });
    ButtonsBelow(Text1);
}

// Any caption whose value is above zero means cancelled; cmdOK_Click is the only place that writes
// "0".
bool frmGoodInputBox::Cancelled() const { return platform::Val(CancelL->Caption()) > 0; }

void frmGoodInputBox::ButtonsBelow(QWidget* w) {
    // Worked for Text1: 840 + 315 + 120 puts the buttons at 1275 and the client height at 1275 +
    // 375 + 120 = 1770. For listMulti, 840 + 1800 + 120 gives 2760 and a height of 3255.
    const double top = Top(w) + Height(w) + kMargin;
    Move(cmdOk, kWidth - 2 * kMargin - 2 * kButtonW, top, kButtonW, kButtonH);
    Move(cmdCancel, kWidth - kMargin - kButtonW, top, kButtonW, kButtonH);
    // The frame comes on top of the client height.
    SetClientSize(this, kWidth, top + kButtonH + kMargin);
}

void frmGoodInputBox::Form_Load() {
    SetTopmost(true);
    ReturnText = true;
}

void frmGoodInputBox::Form_Activate() {
    // Focus goes to the control matching the Return flag the caller set. The multi-select list is
    // laid out again first because it is taller than the text box the buttons were placed under.
    if (ReturnCombo) {
        if (Visible(comboCombo)) comboCombo->setFocus();
    } else if (ReturnList) {
        if (Visible(comboList)) comboList->setFocus();
    } else if (ReturnMultiList) {
        ButtonsBelow(listMulti);
        if (Visible(listMulti)) listMulti->setFocus();
    } else {
        // The length limit held in TLength is applied once more before the text box takes focus.
        Text1->SetMaxLength(static_cast<int>(platform::Val(TLength->Caption())));
        if (Visible(Text1)) Text1->setFocus();
    }
    SetScreenMousePointer(PointerDefault);
}

void frmGoodInputBox::Form_Deactivate() { SetScreenMousePointer(PointerDefault); }

void frmGoodInputBox::cmdOK_Click() {
    CancelL->SetCaption("0");
    std::string answer;
    if (ReturnCombo) {
        answer = comboCombo->Text();
    } else if (ReturnList) {
        answer = comboList->Text();
    } else if (ReturnMultiList) {
        // Rows are numbered from 1 and joined by commas: picking the first and third rows gives
        // "1,3", and picking none gives an empty answer.
        for (int i = 0; i < listMulti->ListCount(); ++i) {
            if (!listMulti->Selected(i)) continue;
            if (!answer.empty()) answer += ",";
            answer += std::to_string(i + 1);
        }
    } else {
        answer = Text1->Text();
    }
    // The answer is stored before Hide, because hiding ends RunInputBox's wait and it then reads
    // the result.
    SetTag(this, answer);
    Hide();
}

void frmGoodInputBox::cmdCancel_Click() {
    CancelL->SetCaption("1");
    SetTag(this, "");
    Hide();
}

void frmGoodInputBox::Form_QueryUnload(int& Cancel, int UnloadMode) {
    // Closing from the control menu becomes a hide, so RunInputBox still reads CancelL (still "1"
    // unless OK was pressed) and unloads the form itself.
    if (UnloadMode == FormControlMenu) {
        Cancel = 1;
        Hide();
    }
}

void frmGoodInputBox::Form_Unload(int&) {
    // Puts the form back into plain text mode, so a form loaded again starts as a text prompt.
    comboList->Clear();
    comboCombo->Clear();
    SetVisible(comboList, false);
    SetVisible(comboCombo, false);
    SetVisible(listMulti, false);
    SetVisible(Text1, true);
    ButtonsBelow(Text1);
    ReturnText = true;
    ReturnCombo = ReturnList = ReturnMultiList = false;
}

namespace {

// Shows the prepared dialog, reads its answer and unloads it.
bool RunInputBox(frmGoodInputBox& box, std::string& Result, QWidget* OwnerForm, bool Modal) {
    if (Modal) {
        box.Show(platform::ui::Modal, OwnerForm);
    } else {
        // The form kit's wait: it ends when the box hides, and tests script it like a modal show.
        box.Show(Modeless, OwnerForm);
        box.WaitWhileVisible();
    }
    bool cancelled = true;
    // On cancel Result is emptied, so callers get "" and not the default text.
    if (box.Cancelled()) {
        Result.clear();
    } else {
        Result = box.Answer();
        cancelled = false;
    }
    box.Unload();
    if (OwnerForm) OwnerForm->show();
    return cancelled;
}

} // namespace

bool GoodInputBox(const std::string& Prompt, const std::string& Title, const std::string& Default,
                  std::int32_t MaxLength, std::string& Result, QWidget* OwnerForm,
                  const std::string& PasswordChar, bool Modal) {
    auto box = std::make_unique<frmGoodInputBox>();
    box->Load();
    box->SetCaption(TrimBlanks(Title));
    box->Label1->SetCaption(TrimBlanks(Prompt));
    // The limit is first widened to the default's own length so that SetText keeps all of Default.
    // MaxLength itself goes in through TLength's caption, whose Change handler and Form_Activate
    // apply it to Text1.
    box->Text1->SetMaxLength(static_cast<int>(Default.size()));
    box->Text1->SetText(Default);
    box->TLength->SetCaption(std::to_string(MaxLength));
    SetVisible(box->Text1, true);
    SetVisible(box->comboList, false);
    SetVisible(box->comboCombo, false);
    SetVisible(box->listMulti, false);
    // An empty PasswordChar leaves the text shown as typed.
    if (!PasswordChar.empty()) box->Text1->SetPasswordChar(PasswordChar);
    return RunInputBox(*box, Result, OwnerForm, Modal);
}

bool GoodInputChoice(const std::string& Prompt, const std::string& Title, InputChoiceMode Mode,
                     const std::vector<std::string>& Items, const std::string& Default, std::string& Result,
                     QWidget* OwnerForm) {
    auto box = std::make_unique<frmGoodInputBox>();
    box->Load();
    box->SetCaption(TrimBlanks(Title));
    box->Label1->SetCaption(TrimBlanks(Prompt));
    SetVisible(box->Text1, false);
    box->ReturnText = false;
    switch (Mode) {
    case InputChoiceMode::List:
        box->ReturnList = true;
        for (const auto& i : Items) box->comboList->AddItem(i);
        // Every item equal to Default is selected in turn, so with duplicates the last one stays
        // selected.
        for (int i = 0; i < box->comboList->ListCount(); ++i)
            if (box->comboList->List(i) == Default) box->comboList->SetListIndex(i);
        SetVisible(box->comboList, true);
        break;
    case InputChoiceMode::Combo:
        box->ReturnCombo = true;
        for (const auto& i : Items) box->comboCombo->AddItem(i);
        // Default becomes the combo's text whether or not it is among Items.
        box->comboCombo->SetText(Default);
        SetVisible(box->comboCombo, true);
        break;
    case InputChoiceMode::MultiList:
        box->ReturnMultiList = true;
        // Default is not used in this mode.
        for (const auto& i : Items) box->listMulti->AddItem(i);
        SetVisible(box->listMulti, true);
        break;
    }
    // Choices are always shown modally.
    return RunInputBox(*box, Result, OwnerForm, true);
}

} // namespace lumoedit
