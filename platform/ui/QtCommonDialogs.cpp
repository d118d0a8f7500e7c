/*
 * Shows Qt's file, colour, folder and print dialogs for requests in the program's own form and
 * turns the answers back into that form. File filters written as "description|patterns|..." become
 * Qt name filters. The file dialog opens in detail view, sized to its screen, through a subclass
 * that keeps a single typed name with double quotes whole. The print dialog's choices come back as
 * a PrintAnswer, and MakePrinter later builds a printer from such an answer.
 */
#include "platform/ui/QtCommonDialogs.h"

#include "platform/ui/Controls.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTreeView>

namespace platform::ui {

namespace {

// The list of files with every column readable: the name takes what the size, type and date
// leave, and the dialog is wide enough for all four (within the screen it opens on).
void ShowDetails(QFileDialog& d) {
    d.setViewMode(QFileDialog::Detail);
    // The parent's screen is used so that the size fits where the dialog opens. Without a parent
    // the primary screen is used, and without any screen a fixed 1024 by 768 area.
    const QScreen* screen = d.parentWidget() ? d.parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Sizes are counted in widths of 'M' so that they follow the font. With an em of 10 pixels the
    // dialog asks for 640 by 300, cut to nine tenths of the available area.
    const int em = d.fontMetrics().horizontalAdvance(QLatin1Char('M'));
    d.resize(std::min(avail.width() * 9 / 10, 64 * em), std::min(avail.height() * 9 / 10, 30 * em));
    // The view is found by its object name; when no child has that name the columns stay as Qt
    // sets them.
    if (auto* tree = d.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        // Column 0 holds the name and takes the spare width; the other columns fit their contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}

// Qt's file dialog reads double quotes in a typed name as marks around several names. A dialog
// that takes one file takes the name as typed, quotes and all (12" Mix.wav).
class OneNameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Stays empty unless accept kept the quoted path itself; ShowFile reads it in place of
    // selectedFiles.
    QString typed; // the path typed, when Qt would have split it

protected:
    // Multi-select dialogs and names without quotes go to Qt as usual and clear typed. Otherwise
    // the text is resolved against the current directory. A folder is entered. In open mode a
    // missing file gets a warning. In save mode an existing file asks before it is replaced,
    // unless DontConfirmOverwrite is set. Only then is the path kept.
    void accept() override {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = edit ? edit->text() : QString();
        // When no name box is found, the text is empty and Qt's own accept runs, so edit is not
        // null below.
        if (fileMode() == ExistingFiles || !text.contains(u'"')) {
            typed.clear();
            QFileDialog::accept();
            return;
        }
        const QString path = directory().absoluteFilePath(text);
        const QFileInfo info(path);
        if (info.isDir()) {
            // Entering a folder clears the name and keeps the dialog open.
            setDirectory(path);
            edit->clear();
            return;
        }
        if (acceptMode() == AcceptOpen && !info.exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(info.fileName()));
            return;
        }
        if (acceptMode() == AcceptSave && info.exists() && !testOption(DontConfirmOverwrite) &&
            QMessageBox::warning(this, windowTitle(), tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        typed = path;
        // QDialog::accept closes the dialog without QFileDialog's parsing of the name, which would
        // split it at the quotes.
        QDialog::accept();
    }
};

} // namespace

// Takes the parts two by two, description then patterns, and drops an odd last part.
// "Wave|*.wav;*.wave|All|*.*" gives "Wave (*.wav *.wave)" and "All (*.*)"; an empty filter gives
// none.
QStringList QtNameFilters(const std::string& filter) {
    QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (auto& p : patterns) p = p.trimmed();
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

FileAnswer QtCommonDialogs::ShowFile(const FileRequest& r) {
    OneNameFileDialog d(r.owner, Q(r.title));
    d.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving always takes any name. For opening, multiselect wins over must-exist, and when
    // neither is set any name is allowed.
    if (r.save) d.setFileMode(QFileDialog::AnyFile);
    else if (r.flags & cdl::AllowMultiselect) d.setFileMode(QFileDialog::ExistingFiles);
    else if (r.flags & cdl::FileMustExist) d.setFileMode(QFileDialog::ExistingFile);
    else d.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so without OverwritePrompt that question is
    // turned off.
    if (r.save && !(r.flags & cdl::OverwritePrompt)) d.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = QtNameFilters(r.filter);
    // The list shows each description as given; the patterns Qt needs after it stay hidden
    // ("MPEG 2 (*.mp2)", not "MPEG 2 (*.mp2) (*.mp2)").
    d.setOption(QFileDialog::HideNameFilterDetails);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        // The index counts from 1 and is pulled into range: 0 picks the first filter, and 9 with
        // three filters picks the third.
        int i = std::clamp(r.filterIndex, 1, static_cast<int>(filters.size()));
        d.selectNameFilter(filters[i - 1]);
    }
    if (!r.initDir.empty()) d.setDirectory(Q(r.initDir));
    if (!r.fileName.empty()) d.selectFile(Q(r.fileName));
    if (!r.defaultExt.empty()) d.setDefaultSuffix(Q(r.defaultExt));
    ShowDetails(d);
    FileAnswer a;
    // A cancelled dialog returns the answer as default-made, with no files.
    if (d.exec() != QDialog::Accepted) return a;
    // A kept quoted path is the only file; otherwise every file Qt selected is returned in Qt's
    // order.
    if (!d.typed.isEmpty()) a.files.push_back(S(d.typed));
    else
        for (const QString& f : d.selectedFiles()) a.files.push_back(S(f));
    a.ok = !a.files.empty();
    // The dialog names the chosen filter as it shows it, the description without its patterns.
    const QString chosen = d.selectedNameFilter();
    // Filters are matched whole first, then by the part before the last '(', so a chosen "Wave"
    // matches "Wave (*.wav)".
    qsizetype index = filters.indexOf(chosen);
    for (qsizetype i = 0; index < 0 && i < filters.size(); ++i)
        if (filters[i].left(filters[i].lastIndexOf(QLatin1Char('('))).trimmed() == chosen) index = i;
    // No match, or no filters, reports index 1.
    a.filterIndex = std::max(1, static_cast<int>(index) + 1);
    return a;
}

ColourAnswer QtCommonDialogs::ShowColour(const ColourRequest& r) {
    // Without RGBInit the dialog starts on black.
    QColor initial = (r.flags & cdl::RGBInit) ? ToQColor(r.colour) : QColor(Qt::black);
    QColor c = QColorDialog::getColor(initial, r.owner, Q(r.title));
    // Qt returns an invalid colour on cancel, which becomes the empty answer.
    if (!c.isValid()) return {};
    return ColourAnswer{true, FromQColor(c)};
}

std::string QtCommonDialogs::BrowseForFolder(const FolderRequest& r) {
    // A cancelled choice comes back as an empty string.
    return S(QFileDialog::getExistingDirectory(r.owner, Q(r.title), Q(r.startFolder)));
}

PrintAnswer QtCommonDialogs::ShowPrinter(const PrintRequest& r) {
    QPrinter printer(QPrinter::HighResolution);
    // Copy counts below 1 start at 1.
    printer.setCopyCount(std::max(1, r.copies));
    QPrintDialog d(&printer, r.owner);
    if (!r.title.empty()) d.setWindowTitle(Q(r.title));
    QAbstractPrintDialog::PrintDialogOptions o = d.options();
    // Print-to-file stays offered only when neither the disable flag nor the hide flag is given.
    o.setFlag(QAbstractPrintDialog::PrintToFile, !(r.flags & (cdl::PDDisablePrintToFile | cdl::PDHidePrintToFile)));
    o.setFlag(QAbstractPrintDialog::PrintPageRange, !(r.flags & cdl::PDNoPageNums));
    o.setFlag(QAbstractPrintDialog::PrintSelection, !(r.flags & cdl::PDNoSelection));
    d.setOptions(o);
    if (r.flags & cdl::PDSelection) d.setPrintRange(QAbstractPrintDialog::Selection);
    PrintAnswer a;
    if (d.exec() != QDialog::Accepted) return a;
    a.ok = true;
    // Of the range choices only Selection is carried back, as PDSelection; any other range gives
    // flags 0.
    a.flags = d.printRange() == QAbstractPrintDialog::Selection ? cdl::PDSelection : 0;
    a.copies = printer.copyCount();
    a.printerName = S(printer.printerName());
    a.outputFile = S(printer.outputFileName());
    return a;
}

bool QtCommonDialogs::HasPrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

// An output file wins over a printer name and is written as PDF. With neither, the printer stays
// as QPrinter makes it.
std::unique_ptr<QPrinter> MakePrinter(const PrintAnswer& a) {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!a.outputFile.empty()) {
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(Q(a.outputFile));
    } else if (!a.printerName.empty()) {
        p->setPrinterName(Q(a.printerName));
    }
    p->setCopyCount(std::max(1, a.copies));
    return p;
}

} // namespace platform::ui
