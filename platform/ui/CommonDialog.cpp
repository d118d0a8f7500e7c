/*
 * Sends every show of a CommonDialog through one service held in a function-local static, which
 * starts as a service that answers each dialog as cancelled and reports no printer.
 * SetCommonDialogService swaps that service and returns the previous one, so a guard can put it
 * back later. Each Show method builds a request from the control's properties, asks the service,
 * and copies the answer back into those properties. On a cancel it raises err::Cancelled when
 * CancelError is set.
 */
#include "platform/ui/CommonDialog.h"

#include "platform/base/Error.h"

#include <filesystem>

namespace platform::ui {
namespace {

class CancellingDialogs : public CommonDialogService {
public:
    FileAnswer ShowFile(const FileRequest&) override { return {}; }
    ColourAnswer ShowColour(const ColourRequest&) override { return {}; }
    std::string BrowseForFolder(const FolderRequest&) override { return {}; }
    PrintAnswer ShowPrinter(const PrintRequest&) override { return {}; }
    bool HasPrinter() override { return false; }
};

// Being a function-local static, the default exists on first use, whatever order static objects of
// other files start in.
std::shared_ptr<CommonDialogService>& Current() {
    static std::shared_ptr<CommonDialogService> s = std::make_shared<CancellingDialogs>();
    return s;
}

} // namespace

std::shared_ptr<CommonDialogService> SetCommonDialogService(std::shared_ptr<CommonDialogService> s) {
    auto previous = Current();
    // A null argument installs a fresh cancelling default, so Current never holds null and
    // CommonDialogs can always dereference it.
    Current() = s ? std::move(s) : std::make_shared<CancellingDialogs>();
    return previous;
}

CommonDialogService& CommonDialogs() { return *Current(); }
// Any service other than the cancelling default counts as installed, a ScriptedCommonDialogs
// included.
bool CommonDialogServiceInstalled() { return !dynamic_cast<CancellingDialogs*>(Current().get()); }
bool PrinterInstalled() { return CommonDialogs().HasPrinter(); }

void CommonDialog::Cancelled() {
    FileName.clear();
    files_.clear();
    if (CancelError) Raise(err::Cancelled);
}

void CommonDialog::File(bool save) {
    // A FilterIndex below 1 is sent as 1, so 0 or -3 both become 1.
    FileRequest r{save, DialogTitle, InitDir, FileName, Filter, FilterIndex < 1 ? 1 : FilterIndex,
                  DefaultExt, Flags, Owner};
    FileAnswer a = CommonDialogs().ShowFile(r);
    // An answer marked ok that has no path, or whose first path is empty, is handled as a cancel.
    if (!a.ok || a.files.empty() || a.files.front().empty()) {
        Cancelled();
        return;
    }
    files_ = a.files;
    // A name typed without an extension gets the default one.
    if (!DefaultExt.empty() && !(Flags & cdl::AllowMultiselect)) {
        // With DefaultExt "txt", the answer "C:/a/report" becomes "C:/a/report.txt", while
        // "report.csv" stays as it is.
        std::filesystem::path p(files_.front());
        if (!p.has_extension()) files_.front() += "." + DefaultExt;
    }
    FileName = files_.front();
    FilterIndex = a.filterIndex;
    // ReadOnly follows the answer both ways: it is set or cleared on every successful show.
    if (a.readOnly) Flags |= cdl::ReadOnly;
    else Flags &= ~cdl::ReadOnly;
}

void CommonDialog::ShowOpen() { File(false); }
void CommonDialog::ShowSave() { File(true); }

void CommonDialog::ShowColor() {
    ColourAnswer a = CommonDialogs().ShowColour(ColourRequest{DialogTitle, Color, Flags, Owner});
    if (!a.ok) {
        if (CancelError) Raise(err::Cancelled);
        return;
    }
    // Only the low 24 bits are kept, so an answer of 0x12345678 stores 0x345678.
    Color = a.colour & 0xFFFFFF;
}

void CommonDialog::ShowPrinter() {
    PrintAnswer a = CommonDialogs().ShowPrinter(PrintRequest{DialogTitle, Flags, Copies, Owner});
    if (!a.ok) {
        if (CancelError) Raise(err::Cancelled);
        return;
    }
    // Only the PDSelection bit comes from the answer; every other bit of Flags stays as the caller
    // set it.
    Flags = (Flags & ~cdl::PDSelection) | (a.flags & cdl::PDSelection);
    Copies = a.copies;
    PrinterName = a.printerName;
    PrintFileName = a.outputFile;
}

std::string CommonDialog::BrowseForFolder(const std::string& title, const std::string& startFolder) {
    return CommonDialogs().BrowseForFolder(FolderRequest{title, startFolder, Owner});
}

std::string CommonDialog::FileTitle() const {
    return std::filesystem::path(FileName).filename().string();
}

// ---- scripted ----------------------------------------------------------------------------

FileAnswer ScriptedCommonDialogs::ShowFile(const FileRequest& r) {
    // The request is recorded before the queue is checked, so tests see cancelled requests too; an
    // empty queue returns a default answer whose ok is false.
    fileRequests.push_back(r);
    if (files_.empty()) return {};
    FileAnswer a = files_.front();
    files_.pop_front();
    return a;
}

ColourAnswer ScriptedCommonDialogs::ShowColour(const ColourRequest& r) {
    colourRequests.push_back(r);
    if (colours_.empty()) return {};
    ColourAnswer a = colours_.front();
    colours_.pop_front();
    return a;
}

std::string ScriptedCommonDialogs::BrowseForFolder(const FolderRequest& r) {
    folderRequests.push_back(r);
    if (folders_.empty()) return {};
    std::string f = folders_.front();
    folders_.pop_front();
    return f;
}

PrintAnswer ScriptedCommonDialogs::ShowPrinter(const PrintRequest& r) {
    printRequests.push_back(r);
    if (prints_.empty()) return {};
    PrintAnswer a = prints_.front();
    prints_.pop_front();
    return a;
}

void ScriptedCommonDialogs::AnswerFile(std::vector<std::string> files, int filterIndex) {
    FileAnswer a;
    a.ok = true;
    a.files = std::move(files);
    a.filterIndex = filterIndex;
    files_.push_back(std::move(a));
}

// dialogs_ is declared before previous_, so it is built before it is handed to
// SetCommonDialogService.
ScopedScriptedCommonDialogs::ScopedScriptedCommonDialogs()
    : dialogs_(std::make_shared<ScriptedCommonDialogs>()), previous_(SetCommonDialogService(dialogs_)) {}

// This restores whatever service was current when the guard was built.
ScopedScriptedCommonDialogs::~ScopedScriptedCommonDialogs() { SetCommonDialogService(previous_); }

} // namespace platform::ui
