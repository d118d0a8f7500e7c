/*
 * Shows a text or rich-text file in a locked viewer, with toolbar buttons to reload, print or save
 * it and an OK button that closes the form. DisplayFile records the path in filename_, loads the
 * form, fills the viewer through LoadDocument and shows it. Refresh reloads from filename_, and
 * Save offers its name part as the default. Printing copies the viewer's selection, or all of its
 * text, into a new QTextDocument and sends that to the printer. Unloading clears the path and the
 * text, so the next DisplayFile starts from an empty viewer.
 */
#include "editor/shell/frmPrintPreview.h"

#include "editor/shell/ClientSize.h"
#include "editor/shell/ErrorReport.h"
#include "platform/base/Error.h"
#include "platform/ui/QtCommonDialogs.h"
#include "platform/ui/Twips.h"
#include "shared/helpers/FileHelper.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cctype>

namespace lumoedit {

using namespace platform::ui;

namespace {
// 2 << 20 is 2 * 1,048,576 = 2,097,152 bytes, and the notice below prints kShownBytes >> 20, which
// is 2.
constexpr std::size_t kShownBytes = std::size_t{2} << 20;
} // namespace

frmPrintPreview::frmPrintPreview(QWidget* owner) : Form("frmPrintPreview", owner) {
    SetCaption("Print Preview");
    // The button keys given here are matched in lower case by toolButtons_ButtonClick, so "save",
    // "refresh" and "print" must stay in step with it.
    toolButtons = new Toolbar(this, "toolButtons");
    toolButtons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolButtons->setIconSize(QSize(20, 20));
    addToolBar(Qt::TopToolBarArea, toolButtons);
    QStyle* st = style();
    toolButtons->AddButton("save", "Save this information", st->standardIcon(QStyle::SP_DialogSaveButton), "Save");
    toolButtons->AddSeparator();
    toolButtons->AddButton("refresh", "Refresh this Information", st->standardIcon(QStyle::SP_BrowserReload), "Refresh");
    toolButtons->AddSeparator();
    toolButtons->AddButton("print", "Print this information",
                           QIcon::fromTheme(QStringLiteral("document-print"), st->standardIcon(QStyle::SP_FileDialogContentsView)),
                           "Print");
    toolButtons->AddSeparator();
    toolButtons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(toolButtons, &Toolbar::ButtonClick, this, &frmPrintPreview::toolButtons_ButtonClick);

    rtfFile = new RichTextBox(Client(), "rtfFile");
    rtfFile->SetLocked(true);
    cmdOK = new CommandButton(Client(), "cmdOK", "OK");
    // Being both default and cancel, the button closes the form on Enter as well as on Escape,
    // through the Unload in its click handler.
    cmdOK->SetDefault(true);
    cmdOK->SetCancel(true);
    connect(cmdOK, &CommandButton::Click, this, [this] { Unload(); });
    SetClientSize(this, 9600, 7800);
}

void frmPrintPreview::Form_Load() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        const double sw = PixelsToTwipsX(avail.width()), sh = PixelsToTwipsY(avail.height());
        // The form is centred across the screen's free area and set a third of the way down it;
        // with 14,400 free and a form 7,800 high, the top is 2,200 below the free area's top.
        Move(PixelsToTwipsX(avail.x()) + (sw - Width()) / 2, PixelsToTwipsY(avail.y()) + (sh - Height()) / 3, Width(), Height());
    }
    // Print is only offered while a printer is installed; Save and Refresh stay enabled.
    toolButtons->SetButtonEnabled("print", PrinterInstalled());
    // Lays out the controls once before the form is first shown.
    Form_Resize();
}

void frmPrintPreview::Form_Resize() {
    const double margin = 120, buttonW = 1215, buttonH = 375;
    // The floors keep both controls on the form: the width is at least 2 * 120 + 1,215 = 1,455,
    // and the height is at least 360 + 375 + 600 = 1,335, which leaves the text box 600 high.
    const double w = std::max(ScaleWidth(), 2 * margin + buttonW), h = std::max(ScaleHeight(), 3 * margin + buttonH + 600);
    Move(rtfFile, margin, margin, w - 2 * margin, h - 3 * margin - buttonH);
    Move(cmdOK, w - margin - buttonW, h - margin - buttonH, buttonW, buttonH);
}

void frmPrintPreview::DisplayFile(const std::string& Filename, const std::string& Caption, int Modal, bool& Floating) {
    // A negative size from FileHelper ends the call before the form is loaded, so nothing is shown
    // and filename_ keeps its old value.
    if (helpers::FileHelper().FileSize(Filename) < 0) return;
    // Floating is only read, though it is passed by reference.
    if (Floating) SetTopmost(true);
    filename_ = Filename;
    Load();
    // With no caption given, the title names the file: "Print Preview - " followed by the path.
    SetCaption(Caption.empty() ? "Print Preview - " + Filename : Caption);
    LoadDocument();
    Show(Modal);
    // A modal Show returns only once the form is closed, so the form is unloaded here; a modeless
    // one stays loaded.
    if (Modal == platform::ui::Modal) Unload();
}

void frmPrintPreview::LoadDocument() {
    try {
        // Clearing first means an empty file, or one that cannot be read, leaves no text from an
        // earlier document.
        rtfFile->SetText("");
        if (helpers::FileHelper().FileSize(filename_) > 0) {
            // Notes are a few pages; a file far larger is shown from its start, so that it
            // cannot hold the program for long or fill its memory.
            bool whole;
            try {
                // LoadFile returns false when the file is longer than kShownBytes and only its
                // start was read. A RuntimeError from reading it as RTF makes the second attempt
                // read it as plain text.
                whole = rtfFile->LoadFile(filename_, RichTextBox::rtfRTF, kShownBytes);
            } catch (const platform::RuntimeError&) {
                whole = rtfFile->LoadFile(filename_, RichTextBox::rtfText, kShownBytes);
            }
            if (!whole) {
                // The notice goes in a new paragraph after the last one, so it is not joined to a
                // cut-short line.
                QTextCursor end(rtfFile->document());
                end.movePosition(QTextCursor::End);
                end.insertBlock();
                end.insertText(QStringLiteral("[Only the first %1 MB of this file are shown.]").arg(kShownBytes >> 20));
            }
        }
        // Caret at the start with nothing selected, so by default Print takes the whole document.
        rtfFile->SetSelStart(0);
        rtfFile->SetSelLength(0);
    } catch (...) {
        // a document that cannot be read at all leaves the viewer empty
    }
}

void frmPrintPreview::toolButtons_ButtonClick(const std::string& key) {
    std::string k = key;
    // Keys are compared in lower case, so a button key in any case reaches its action.
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (k == "refresh") LoadDocument();
    else if (k == "print") PrintDocument();
    else if (k == "save") SaveDocument();
}

void frmPrintPreview::PrintDocument() {
    // The dialog is reset each time, so flags and names left by the Save dialog do not carry over.
    Selector = CommonDialog{};
    Selector.Owner = this;
    Selector.DialogTitle = "Print Document";
    Selector.Flags = cdl::PDDisablePrintToFile | cdl::PDUseDevModeCopies | cdl::PDReturnDC | cdl::PDNoPageNums;
    // The Selection choice is offered only while text is selected.
    if (rtfFile->SelLength() > 0) Selector.Flags |= cdl::PDSelection;
    // With CancelError set, Cancel raises a RuntimeError numbered err::Cancelled, which ends the
    // print quietly; other errors from the dialog are reported.
    Selector.CancelError = true;
    try {
        Selector.ShowPrinter();
    } catch (const platform::RuntimeError& e) {
        if (e.Number() == platform::err::Cancelled) return;
        ReportError("while printing.", e.Number());
        return;
    }
    try {
        // When the Selection choice was not taken, the selection is dropped so that Printout takes
        // the whole text.
        if ((Selector.Flags & cdl::PDSelection) == 0) rtfFile->SetSelLength(0);
        PrintAnswer answer;
        answer.ok = true;
        answer.copies = Selector.Copies;
        answer.printerName = Selector.PrinterName;
        answer.outputFile = Selector.PrintFileName;
        std::unique_ptr<QPrinter> printer = MakePrinter(answer);
        printer->setDocName(windowTitle());
        Printout()->print(printer.get());
        // A printer left in its error state raises an error, so the catch below reports it like
        // any other failure.
        if (printer->printerState() == QPrinter::Error) platform::Raise(482, "Printer error");
    } catch (...) {
        ReportError("while printing.", CurrentErrorNumber());
    }
}

// Builds a separate document in Courier: an empty first paragraph, then the viewer's selection or,
// without one, all of its text. The caller owns what is returned.
std::unique_ptr<QTextDocument> frmPrintPreview::Printout() const {
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    // The printer's font is Courier, and an empty line in it comes before the text.
    QTextCharFormat courier;
    courier.setFontFamilies({QStringLiteral("Courier")});
    c.setBlockCharFormat(courier);
    c.setCharFormat(courier);
    c.insertBlock();
    const QTextCursor shown = rtfFile->textCursor();
    if (shown.hasSelection()) {
        c.insertFragment(shown.selection());
    } else {
        QTextCursor all(rtfFile->document());
        all.select(QTextCursor::Document);
        c.insertFragment(all.selection());
    }
    return doc;
}

void frmPrintPreview::SaveDocument() {
    Selector = CommonDialog{};
    Selector.Owner = this;
    Selector.Filter = "Rich Text Files (*.rtf)|*.rtf|Text files (*.txt)|*.txt|All Files|*.*";
    // Index 1 is the first filter, so the dialog opens on Rich Text Files.
    Selector.FilterIndex = 1;
    Selector.DialogTitle = "Select File to Save to";
    Selector.Flags = cdl::HideReadOnly;
    Selector.CancelError = false;
    // The dialog opens on the name part of the shown file; an empty FileName after ShowSave is
    // taken as nothing chosen.
    Selector.FileName = helpers::FileHelper().NamePart(filename_);
    Selector.ShowSave();
    if (Selector.FileName.empty()) return;
    std::string ext = helpers::FileHelper().Extension(Selector.FileName);
    // The extension is compared in lower case: "notes.RTF" saves as RTF, and any other extension
    // saves as plain text.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    try {
        rtfFile->SaveFile(Selector.FileName, ext == "rtf" ? RichTextBox::rtfRTF : RichTextBox::rtfText);
    } catch (...) {
        ShowError("while saving the document to \"" + Selector.FileName + "\"", CurrentErrorDescription());
    }
}

// Closing drops the topmost setting that a floating DisplayFile set, and clears the path and the
// text.
void frmPrintPreview::Form_QueryUnload(int&, int) {
    SetTopmost(false);
    filename_.clear();
    rtfFile->SetText("");
}

} // namespace lumoedit
