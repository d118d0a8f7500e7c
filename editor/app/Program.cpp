/*
 * Starts LumoEdit as a Qt program. It first refuses to run with no display, then builds the
 * application, its names and icon, and records the command line and program folder. It installs
 * the sound, Qt and error-reporting services, then loads the main window inside a scope and runs
 * the event loop. The sound player and editor-window factory are set before the window loads and
 * cleared only after the window has been destroyed, so the window never runs without them.
 */
#include "editor/app/Program.h"

#include "editor/app/LogoSound.h"
#include "editor/document/Pictures.h"
#include "editor/document/frmLumoEdit.h"
#include "editor/shell/ErrorReport.h"
#include "editor/shell/LumoEdit_FN.h"
#include "editor/shell/frmMain.h"
#include "platform/devices/Devices.h"
#include "platform/ui/Handlers.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/QtServices.h"
#include "shared/helpers/Utility.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A non-empty QT_QPA_PLATFORM counts as enough on its own, since the chosen platform may need no
// display; otherwise DISPLAY or WAYLAND_DISPLAY must be non-empty. An empty variable counts as
// unset.
bool HaveDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

} // namespace

namespace lumoedit {

// Only EBADF from F_GETFD marks a descriptor as missing; any other error leaves it alone. The
// opened descriptor is never closed, so it holds its number for the life of the process.
void OpenMissingStandardDescriptors() {
    // Opened in order, each takes the lowest free number: its own.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

int RunLumoEdit(int argc, char** argv, std::function<void()> whenIdle) {
    if (!HaveDisplay()) {
        std::fprintf(stderr, "LumoEdit needs a graphical desktop: no display was found (DISPLAY and "
                             "WAYLAND_DISPLAY are not set). Start it from a desktop session, or set "
                             "QT_QPA_PLATFORM=offscreen to run it without showing a window.\n");
        return 1;
    }
    // Built before any window or service below, and it outlives all of them because it is
    // destroyed last at the end of the function.
    platform::ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LumoEdit"));
    QApplication::setOrganizationName(QStringLiteral("Brevant"));
    QApplication::setDesktopFileName(QStringLiteral("brevant-lumoedit"));
    platform::ui::UseIconTheme();
    // Our own picture: looking a name up that the theme lacks walks every icon folder.
    QApplication::setWindowIcon(lumoedit::ProgramIcon());

    // Skips argv[0], the program path, so only the user's arguments are recorded.
    std::vector<std::string> args(argv + 1, argv + argc);
    lumoedit::SetProgramCommandLine(lumoedit::JoinCommandLine(args));
    const QFileInfo self(QApplication::applicationFilePath());
    // The folder comes from the executable's absolute path, not from the current directory.
    helpers::Utility().SetApplication({"LumoEdit", self.absolutePath().toStdString(), ""});

    // The sound system starts while the window comes up, so the first play need not wait for it.
    platform::devices::PrepareInBackground();
    platform::ui::InstallQtServices("LumoEdit");
    // An error raised inside any handler ends that handler and is reported here, once.
    platform::ui::SetHandlerErrorReporter([](std::exception_ptr error, const std::string& handler) {
        try {
            // Rethrown only to reach the catch; the report uses the handler's name and
            // CurrentErrorNumber, not the exception's content.
            std::rethrow_exception(error);
        } catch (...) {
            lumoedit::ReportError(handler.empty() ? "with the last action" : "with the last action (" + handler + ")",
                                  lumoedit::CurrentErrorNumber());
        }
    });
    lumoedit::SetSoundPlayer(lumoedit::MakeAudioLayerSoundPlayer());
    lumoedit::InstallEditorWindow();
    lumoedit::frmMain::SetQuitOnUnload(true);

    int result = 0;
    {
        // The window lives in its own scope so it is destroyed before the sound player and window
        // factory are cleared below.
        lumoedit::frmMain main;
        main.Load();
        // Queued on a zero timer after Load, so it first runs from inside exec.
        if (whenIdle) QTimer::singleShot(0, &app, whenIdle);
        // If Load leaves the window unloaded, the event loop never runs and the exit code stays 0.
        if (main.IsLoaded()) result = QApplication::exec();
    }
    lumoedit::SetSoundPlayer(nullptr);
    lumoedit::SetEditorWindowFactory({});
    return result;
}

} // namespace lumoedit
