// The item's detail fields: the text boxes and what each stores, the end-type buttons, the
// custom colours, the category and copyright-code lists, the Copy buttons and the copyright
// panel's layout.
//
// What a box stores must come back from the file as it was typed. So every change, typed,
// pasted or dropped, first cleans the text where the file could not hold it: fields kept as
// tags in the cart's tag text lose "<" and ">" (a pasted "<NOTES>" would otherwise end or
// start a tag), one-line fields turn tabs and line breaks into blanks, and no field keeps
// NULs or other control characters.
#include "editor/document/frmLumoEdit.h"

#include "platform/base/Codepage.h"
#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Numeric.h"
#include "editor/details/DetailText.h"
#include "platform/ui/Handlers.h"
#include "platform/ui/Twips.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace lumoedit {

using namespace platform::ui;
using Item = rozuzezer::cHardDiskItem;
using namespace details;

namespace {

// Tells DetailField_Change how to store a box's text. Trimmed goes through the field's store
// function, Duration goes into one of the two duration fields, and PassCount is handed to
// txtMaxLoop_Change.
enum Store { Trimmed, Duration, PassCount };

struct Field {
    const char* name; // the box's object name
    // Null for the Duration and PassCount rows, which are stored without it.
    void (*store)(Item&, const std::string&);
    Store kind;
    bool tag;        // kept in the cart's tag text
    bool selectAll;  // select the whole text on focus
    bool refuseTags; // "<" and ">" refused as typed
};

// Rows are matched by the box's object name. A box not listed here is neither connected by
// ConnectDetailFields nor stored by DetailField_Change. The web link refuses typed "<" and ">" but
// is not a tag field, so pasted ones stay.
const Field kFields[] = {
    {"txtDescription_1", [](Item& i, const std::string& v) { i.ItemTitle = v; }, Trimmed, false, true, false},
    {"txtDescription_2", [](Item& i, const std::string& v) { i.SetArtistName(1, v); }, Trimmed, false, true, false},
    {"txtDescription_3", [](Item& i, const std::string& v) { i.SetDescription(1, v); }, Trimmed, false, true, false},
    {"txtOutCue", [](Item& i, const std::string& v) { i.OutCue = v; }, Trimmed, false, true, false},
    {"txtClient", [](Item& i, const std::string& v) { i.Client = v; }, Trimmed, false, true, false},
    {"txtOriginator", [](Item& i, const std::string& v) { i.Originator = v; }, Trimmed, false, true, false},
    {"txtSchedulerID", [](Item& i, const std::string& v) { i.SchedulerReference = v; }, Trimmed, false, true, false},
    {"txtProductTitle", [](Item& i, const std::string& v) { i.CopyrightProductTitle = v; }, Trimmed, true, true, true},
    {"txtMusicTitle", [](Item& i, const std::string& v) { i.CopyrightMusicTitle = v; }, Trimmed, true, true, true},
    {"txtComposer", [](Item& i, const std::string& v) { i.CopyrightComposer = v; }, Trimmed, true, true, true},
    {"txtPublisher", [](Item& i, const std::string& v) { i.CopyrightPublisher = v; }, Trimmed, true, true, true},
    {"txtRecordNumber", [](Item& i, const std::string& v) { i.CopyrightRecordNumber = v; }, Trimmed, true, true, true},
    {"txtPerformer", [](Item& i, const std::string& v) { i.CopyrightPerformer = v; }, Trimmed, true, true, true},
    {"txtRecordLabel", [](Item& i, const std::string& v) { i.CopyrightRecordLabel = v; }, Trimmed, true, true, true},
    {"txtRightsManagementRef", [](Item& i, const std::string& v) { i.RightsManagementReference = v; }, Trimmed, true,
     true, true},
    {"txtMusicDuration", nullptr, Duration, false, true, false},
    {"txtTotalDuration", nullptr, Duration, false, true, false},
    {"txtArtistWebLink", [](Item& i, const std::string& v) { i.ArtistURL = v; }, Trimmed, false, true, true},
    {"txtOnlineStoreRef", [](Item& i, const std::string& v) { i.OnlineStoreReference = v; }, Trimmed, true, true, true},
    {"txtWebNotes", [](Item& i, const std::string& v) { i.WebNotes = v; }, Trimmed, true, true, true},
    {"txtDAB", [](Item& i, const std::string& v) { i.DABNotes = v; }, Trimmed, true, false, true},
    {"txtNotes", [](Item& i, const std::string& v) { i.Notes = v; }, Trimmed, true, false, true},
    {"txtMaxLoop", nullptr, PassCount, false, true, false},
};

// Searches the table for the object name and returns nullptr for any box the table does not list.
const Field* FieldOf(const QWidget* box) {
    const QString name = box->objectName();
    for (const Field& f : kFields)
        if (name == QLatin1String(f.name)) return &f;
    return nullptr;
}

// Gives empty text for a widget that is neither a line edit nor a plain text edit.
QString BoxText(const QWidget* box) {
    if (auto* t = qobject_cast<const QLineEdit*>(box)) return t->text();
    if (auto* a = qobject_cast<const QPlainTextEdit*>(box)) return a->toPlainText();
    return {};
}

// The text as the file can hold it; the same text when nothing needs to go.
QString Cleaned(const QString& text, bool multiLine, bool tag, int& removedBefore, int cursor) {
    // removedBefore only grows, so the caller starts it at 0. Blanks that replace line breaks keep
    // the length and are not counted. Example: a tag field holding "a<bc" with the cursor at 4
    // drops "<" at index 1, giving "abc" and a count of 1.
    QString out;
    bool changed = false;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u == '\n' || u == '\r' || u == '\t') {
            if (multiLine) {
                out += text.at(i);
            } else {
                out += QLatin1Char(' ');
                changed = true;
            }
            continue;
        }
        // Tab, line feed and carriage return are handled above. Every other character below 0x20,
        // and DEL, is dropped in any field.
        if ((tag && (u == '<' || u == '>')) || u < 0x20 || u == 0x7F) {
            changed = true;
            if (i < cursor) ++removedBefore;
            continue;
        }
        out += text.at(i);
    }
    // Returning the original text when nothing changed lets the caller's comparison see the two as
    // equal.
    return changed ? out : text;
}

// While the window fills its controls from an item, keys, pastes and drops into the details
// would show in the boxes but never reach the item: they are not let in.
class LoadingInputBlock : public QObject {
public:
    // The window is the filter's parent, so the window owns it.
    LoadingInputBlock(frmLumoEdit& w, QWidget* area) : QObject(&w), w_(w), area_(area) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // Outside loading, every event passes through untouched.
        if (!w_.bLoadingInfo) return false;
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::Drop:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: break;
        default: return false;
        }
        auto* widget = qobject_cast<QWidget*>(o);
        // The filter is installed on the application and sees events for every object. It swallows
        // only input aimed at the details area or one of its descendants.
        return widget && (widget == area_ || area_->isAncestorOf(widget));
    }

private:
    frmLumoEdit& w_;
    QWidget* area_;
};

} // namespace

// Boxes not in the table are ignored. Otherwise the text is cleaned first; text that needed
// cleaning is rewritten and stored on the re-entry, and clean text is stored at once by the
// field's kind.
void frmLumoEdit::DetailField_Change(QWidget* Box) {
    const Field* f = FieldOf(Box);
    if (!f) return;
    if (!bLoadingInfo) {
        const bool multiLine = qobject_cast<QPlainTextEdit*>(Box) != nullptr;
        const QString text = BoxText(Box);
        int cursor = 0;
        if (auto* t = qobject_cast<QLineEdit*>(Box)) cursor = t->cursorPosition();
        else if (auto* a = qobject_cast<QPlainTextEdit*>(Box)) cursor = a->textCursor().position();
        int removed = 0;
        const QString clean = Cleaned(text, multiLine, f->tag, removed, cursor);
        if (clean != text) {
            // The rewrite runs this handler again, which stores the clean text.
            if (auto* t = qobject_cast<TextBox*>(Box)) {
                t->SetText(S(clean));
                // Moves the cursor back by the characters removed before it: removing 1 with the
                // cursor at 4 puts it at 3, clamped to the new length.
                t->setCursorPosition(std::clamp(cursor - removed, 0, static_cast<int>(clean.size())));
            } else if (auto* a = qobject_cast<TextArea*>(Box)) {
                a->SetText(S(clean));
                a->SetSelStart(std::clamp(cursor - removed, 0, static_cast<int>(clean.size())));
            }
            return;
        }
    }
    // While loading, the boxes are being filled from the item, so nothing is written back.
    if (bLoadingInfo) return;
    const std::string text = S(BoxText(Box));
    Item& item = *cAudioInformation;
    switch (f->kind) {
    case Trimmed: f->store(item, TrimBlanks(text)); break;
    case Duration:
        (Box == txtMusicDuration ? item.CopyrightMusicDuration : item.CopyrightTotalDuration) = DurationValue(text);
        break;
    // Returns here because txtMaxLoop_Change marks the text edited itself.
    case PassCount: txtMaxLoop_Change(); return;
    }
    SetTextEdited();
}

// The chunks hold single-byte text in Windows-1252, where any other letter becomes "?": the
// producer hears which fields hold such letters before anything is written, and may go back
// (the default). On Yes the fields take what the file will hold, so after the save the window
// shows what was written.
bool frmLumoEdit::LettersFitOrAccepted() {
    // Round-trips the text through the ANSI code page. Text that comes back different holds
    // letters the page lacks.
    auto held = [](const std::string& s) { return platform::AnsiToUtf8(platform::Utf8ToAnsi(s)); };
    // A field as its label names it: "Title", "DAB Notes".
    auto caption = [this](const QWidget* box) {
        static const std::pair<const char*, const char*> kOwnLabels[] = {
            {"txtWebNotes", "lblWebTextDisplay"},
            {"txtArtistWebLink", "lblArtistWebPage"},
            {"txtOnlineStoreRef", "lblOnlineStoreReference"}};
        const std::string name = S(box->objectName());
        // Builds the label name from the box name: "txtClient" gives "lblClientDesc", and
        // "txtDescription_1" gives "lblDescriptionDesc_1". Three boxes have their own labels,
        // listed above.
        std::string label = "lbl" + name.substr(3) + "Desc";
        if (const std::size_t index = name.find('_'); index != std::string::npos)
            label = "lbl" + name.substr(3, index - 3) + "Desc" + name.substr(index);
        for (const auto& [boxName, labelName] : kOwnLabels)
            if (name == boxName) label = labelName;
        const auto* l = findChild<QLabel*>(QString::fromStdString(label));
        // Without a label, the box name minus "txt" is used.
        std::string text = l ? S(l->text()) : name.substr(3);
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        // Drops "&" accelerator marks and cuts at the first ":" or " - ", so "&Title:" gives
        // "Title". When neither appears, both finds give npos and the whole text stays.
        text = text.substr(0, std::min(text.find(':'), text.find(" - ")));
        return text;
    };
    std::vector<QWidget*> boxes;
    std::vector<std::string> names;
    for (const Field& f : kFields) {
        // Only Trimmed rows are checked, because the duration and pass-count boxes are not stored
        // as text.
        QWidget* box = f.kind == Trimmed ? findChild<QWidget*>(QLatin1String(f.name)) : nullptr;
        if (!box) continue;
        const std::string text = S(BoxText(box));
        if (held(text) == text) continue;
        boxes.push_back(box);
        names.push_back(caption(box));
    }
    Item& item = *cAudioInformation;
    const bool category = held(item.Category) != item.Category;
    if (category) names.emplace_back("Category");
    if (names.empty()) return true;
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    const std::string text =
        list + (names.size() == 1 ? " holds" : " hold") +
        " letters the file cannot hold: the details are written in the Windows-1252 code page (Western European "
        "letters), and every other letter is saved as \"?\".\n\nDo you want to save with \"?\" in their place? The "
        "fields will then show what the file holds.";
    if (platform::MsgBox(text, platform::MsgButtons::YesNo, platform::MsgIcon::Exclamation, {}, 2) !=
        platform::MsgResult::Yes)
        return false;
    // Each box's change stores what it now shows.
    for (QWidget* box : boxes) {
        const std::string now = held(S(BoxText(box)));
        if (auto* t = qobject_cast<TextBox*>(box)) t->SetText(now);
        else if (auto* a = qobject_cast<TextArea*>(box)) a->SetText(now);
    }
    // The category has no box, so its converted text is stored straight into the item.
    if (category) item.Category = held(item.Category);
    return true;
}

void frmLumoEdit::txtMaxLoop_Change() {
    if (bLoadingInfo) return;
    SetTextEdited();
    const bool on = chkLoop->Value() != 0 && chkMaxLoop->Value() != 0;
    // The loop count is stored only while both the loop and max-loop ticks are on; otherwise it is
    // 0.
    cAudioInformation->LoopNumberLoops = on ? LoopCount(txtMaxLoop->Text()) : 0;
}

void frmLumoEdit::txtDescription_KeyDown(int Index, int& KeyCode) {
    (void)Index;
    // Escape (27) closes the window. The key code is zeroed so the box does not handle the key as
    // well.
    if (KeyCode != 27) return;
    KeyCode = 0;
    Unload();
}

void frmLumoEdit::optAudioEnd_Click(OptionButton* Button) {
    if (!bLoadingInfo) SetTextEdited();
    // Every click marks the text edited, but only the button being turned on sets the item's end
    // type.
    if (!Button->Value()) return;
    const std::pair<OptionButton*, std::int32_t> codes[] = {{optAudioEndNotSpecified, rozuzezer::cheNonSpecific},
                                                            {optAudioEnds, rozuzezer::cheEnd},
                                                            {optAudioFades, rozuzezer::cheFades},
                                                            {optAudioSustain, rozuzezer::cheSustain},
                                                            {optAudioSlowFade, rozuzezer::cheSlowFade}};
    for (const auto& [b, code] : codes)
        if (b == Button) cAudioInformation->EndType = code;
}

namespace {

// The colour dialog with the first description box's colour preselected; false on Cancel.
bool ChooseColour(CommonDialog& selector, QWidget* owner, OleColour current, OleColour& chosen) {
    selector.Owner = owner;
    selector.Color = current;
    selector.Flags = 1;
    // With CancelError set, Cancel surfaces as a Cancelled error, which becomes false. Any other
    // error is rethrown.
    selector.CancelError = true;
    try {
        selector.ShowColor();
    } catch (const platform::RuntimeError& e) {
        if (e.Number() == platform::err::Cancelled) return false;
        throw;
    }
    // Keeps the low 24 bits of the chosen colour.
    chosen = selector.Color & 0xFFFFFF;
    return true;
}

} // namespace

void frmLumoEdit::cmdChangeBackgroundColour_Click() {
    OleColour c = 0;
    // Starts from the first description box's current colour, then stores the choice and applies
    // it to all three description boxes.
    if (!ChooseColour(Selector, this, BackColor(txtDescription[1]), c)) return;
    cAudioInformation->BackColour = static_cast<std::int32_t>(c);
    for (int i = 1; i <= 3; ++i) SetBackColor(txtDescription[i], c);
    SetTextEdited();
}

void frmLumoEdit::cmdChangeForegroundColour_Click() {
    OleColour c = 0;
    if (!ChooseColour(Selector, this, ForeColor(txtDescription[1]), c)) return;
    cAudioInformation->TextColour = static_cast<std::int32_t>(c);
    for (int i = 1; i <= 3; ++i) SetForeColor(txtDescription[i], c);
    SetTextEdited();
}

// Each list row holds the category between its first and second "|": "x|News|y" stores "News". A
// row without "|" clears the category, and any click marks the text edited, even with no row
// chosen.
void frmLumoEdit::comboCategory_Click() {
    if (bLoadingInfo) return;
    SetTextEdited();
    const int row = comboCategory->ListIndex();
    if (row < 0) return;
    const std::string text = comboCategory->List(row);
    const auto bar = text.find('|');
    if (bar == std::string::npos) {
        cAudioInformation->Category.clear();
        return;
    }
    const auto next = text.find('|', bar + 1);
    cAudioInformation->Category = text.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
}

void frmLumoEdit::listCopyrightCode_Click() { listCopyrightCode_Change(); }

void frmLumoEdit::listCopyrightCode_Change() {
    if (bLoadingInfo) return;
    const int row = listCopyrightCode->ListIndex();
    if (row < 0) return;
    // The code is the row's first character; an empty row gives an empty code.
    cAudioInformation->CopyrightCode = listCopyrightCode->List(row).substr(0, 1);
    SetTextEdited();
}

// Setting the box text raises its change, which stores the copied title into the item.
void frmLumoEdit::cmdCopyProductTitle_Click() { txtProductTitle->SetText(TrimBlanks(txtDescription[1]->Text())); }
void frmLumoEdit::cmdCopyMusicTitle_Click() { txtMusicTitle->SetText(TrimBlanks(txtDescription[1]->Text())); }

// Builds "Artist / Description" from the two boxes, or either one alone when the other is empty.
// When both are empty, the performer box is left as it is.
void frmLumoEdit::cmdCopyPerformer_Click() {
    const std::string artist = TrimBlanks(txtDescription[2]->Text());
    const std::string description = TrimBlanks(txtDescription[3]->Text());
    if (!artist.empty()) {
        txtPerformer->SetText(artist);
        if (!description.empty()) txtPerformer->SetText(txtPerformer->Text() + " / " + description);
    } else if (!description.empty()) {
        txtPerformer->SetText(description);
    }
}

void frmLumoEdit::cmdCopyTotalDuration_Click() {
    // Copies the whole part of TotalLength, never below 0.
    const double whole = std::floor(static_cast<double>(cAudioInformation->TotalLength));
    txtTotalDuration->SetText(platform::FormatDouble(std::max(0.0, whole)));
}

// Widths below 4000 twips leave the layout alone. Otherwise each Copy button is placed at the
// right edge with its box ending 60 twips before it, and the other boxes stretch to the edge.
void frmLumoEdit::picCopyright1_Resize() {
    if (Width(picCopyright1) < 4000) return;
    const double W = PixelsToTwipsX(picCopyright1->contentsRect().width());
    auto atRight = [&](CommandButton* b, TextBox* box) {
        SetLeft(b, W - Width(b));
        SetWidth(box, Left(b) - 60 - Left(box));
    };
    atRight(cmdCopyProductTitle, txtProductTitle);
    atRight(cmdCopyMusicTitle, txtMusicTitle);
    for (TextBox* box : {txtRecordNumber, txtComposer}) SetWidth(box, W - Left(box));
    atRight(cmdCopyPerformer, txtPerformer);
    for (TextBox* box : {txtPublisher, txtRecordLabel, txtRightsManagementRef}) SetWidth(box, W - Left(box));
}

// Wires each table box that exists to DetailField_Change, with select-all on focus and key refusal
// as its row says.
void frmLumoEdit::ConnectDetailFields() {
    for (const Field& f : kFields) {
        auto* box = findChild<QWidget*>(QLatin1String(f.name));
        if (!box) continue;
        if (auto* t = qobject_cast<TextBox*>(box)) {
            OnCall(t, &TextBox::Change, this, [this, box] { DetailField_Change(box); }, f.name);
            if (f.selectAll) OnCall(t, &TextBox::GotFocus, this, [t] { SelectAllOnFocusMove(t); }, f.name);
            // Typed "<" and ">" are dropped at the key. Pasted ones are removed only in tag
            // fields, by the change handler.
            if (f.refuseTags)
                OnCall(t, &TextBox::KeyPress, this, [](int& k) { if (k == '<' || k == '>') k = 0; }, f.name);
        } else if (auto* a = qobject_cast<TextArea*>(box)) {
            OnCall(a, &TextArea::Change, this, [this, box] { DetailField_Change(box); }, f.name);
            if (f.selectAll) OnCall(a, &TextArea::GotFocus, this, [a] { SelectAllOnFocusMove(a); }, f.name);
            if (f.refuseTags)
                OnCall(a, &TextArea::KeyPress, this, [](int& k) { if (k == '<' || k == '>') k = 0; }, f.name);
        }
    }
    OnCall(txtMaxLoop, &TextBox::KeyPress, this, [](int& k) { k = NumericKey(k); }, "txtMaxLoop_KeyPress");
    // The web link lands in the cart's URL field, which holds 1024 characters.
    txtArtistWebLink->SetMaxLength(1024);
    for (int i = 1; i <= 3; ++i)
        OnCall(txtDescription[i], &TextBox::KeyDown, this,
               [this, i](int& code, int) { txtDescription_KeyDown(i, code); }, "txtDescription_KeyDown");
    for (OptionButton* b : {optAudioEndNotSpecified, optAudioEnds, optAudioFades, optAudioSustain, optAudioSlowFade})
        OnCall(b, &OptionButton::Click, this, [this, b] { optAudioEnd_Click(b); }, "optAudioEnd_Click");
    On(cmdChangeBackgroundColour, &CommandButton::Click, this, &frmLumoEdit::cmdChangeBackgroundColour_Click,
       "cmdChangeBackgroundColour_Click");
    On(cmdChangeForegroundColour, &CommandButton::Click, this, &frmLumoEdit::cmdChangeForegroundColour_Click,
       "cmdChangeForegroundColour_Click");
    On(comboCategory, &ComboBox::Click, this, &frmLumoEdit::comboCategory_Click, "comboCategory_Click");
    On(listCopyrightCode, &ComboBox::Click, this, &frmLumoEdit::listCopyrightCode_Click, "listCopyrightCode_Click");
    On(cmdCopyProductTitle, &CommandButton::Click, this, &frmLumoEdit::cmdCopyProductTitle_Click, "cmdCopyProductTitle");
    On(cmdCopyMusicTitle, &CommandButton::Click, this, &frmLumoEdit::cmdCopyMusicTitle_Click, "cmdCopyMusicTitle");
    On(cmdCopyPerformer, &CommandButton::Click, this, &frmLumoEdit::cmdCopyPerformer_Click, "cmdCopyPerformer");
    On(cmdCopyTotalDuration, &CommandButton::Click, this, &frmLumoEdit::cmdCopyTotalDuration_Click,
       "cmdCopyTotalDuration");
    // The filter is created and installed once, however many times this runs.
    if (!loadingInputBlock_) {
        loadingInputBlock_ = new LoadingInputBlock(*this, tbsCartDetails);
        qApp->installEventFilter(loadingInputBlock_);
    }
}

} // namespace lumoedit
