/*
 * Puts the Qt message box and common dialog services in place. A program installs them outright.
 * In a host, wrappers are installed that check on every call whether Qt windows can be shown on
 * the calling thread, and fall back to the services that were in place before when they cannot.
 */
#include "platform/ui/QtServices.h"

#include "platform/base/MessageBox.h"
#include "platform/ui/QtCommonDialogs.h"
#include "platform/ui/QtMessageBoxes.h"

#include <QApplication>
#include <QThread>

#include <memory>

namespace platform::ui {

namespace {

class HostMessageBoxes : public MessageBoxService {
public:
    explicit HostMessageBoxes(std::shared_ptr<MessageBoxService> quiet) : quiet_(std::move(quiet)) {}
    // The check runs on each call, so once a host ends its QApplication the quiet service answers
    // from then on.
    MsgResult Show(const MessageRequest& r) override { return QtWindowsAvailable() ? qt_.Show(r) : quiet_->Show(r); }

private:
    std::shared_ptr<MessageBoxService> quiet_;
    QtMessageBoxes qt_;
};

class HostCommonDialogs : public CommonDialogService {
public:
    explicit HostCommonDialogs(std::shared_ptr<CommonDialogService> cancelling) : cancelling_(std::move(cancelling)) {}
    FileAnswer ShowFile(const FileRequest& r) override { return Pick().ShowFile(r); }
    ColourAnswer ShowColour(const ColourRequest& r) override { return Pick().ShowColour(r); }
    std::string BrowseForFolder(const FolderRequest& r) override { return Pick().BrowseForFolder(r); }
    PrintAnswer ShowPrinter(const PrintRequest& r) override { return Pick().ShowPrinter(r); }
    bool HasPrinter() override { return Pick().HasPrinter(); }

private:
    // The cast gives both branches of the conditional one type.
    CommonDialogService& Pick() { return QtWindowsAvailable() ? static_cast<CommonDialogService&>(qt_) : *cancelling_; }
    std::shared_ptr<CommonDialogService> cancelling_;
    QtCommonDialogs qt_;
};

} // namespace

void InstallQtServices(const std::string& applicationTitle) {
    platform::SetApplicationTitle(applicationTitle);
    platform::SetMessageBoxService(std::make_shared<QtMessageBoxes>());
    SetCommonDialogService(std::make_shared<QtCommonDialogs>());
}

bool QtWindowsAvailable() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A QCoreApplication alone is not enough: only a QApplication shows widgets, and only on its
    // own thread.
    return app && QThread::currentThread() == app->thread();
}

void UseQtServicesInHost() {
    // Nothing happens off the Qt thread or when either service is already installed, so a
    // program's or test's own services stay and a second call changes nothing.
    if (!QtWindowsAvailable() || platform::MessageBoxServiceInstalled() || CommonDialogServiceInstalled()) return;
    platform::SetApplicationTitle(QGuiApplication::applicationDisplayName().toStdString());
    // The service handed back when null is set becomes the wrapper's fallback; the following Set
    // installs the wrapper.
    auto quiet = platform::SetMessageBoxService(nullptr);
    platform::SetMessageBoxService(std::make_shared<HostMessageBoxes>(std::move(quiet)));
    auto cancelling = SetCommonDialogService(nullptr);
    SetCommonDialogService(std::make_shared<HostCommonDialogs>(std::move(cancelling)));
}

} // namespace platform::ui
