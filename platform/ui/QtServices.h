// The Qt message boxes and common dialogs. A program installs them once, after it has made
// its QApplication; tests install the scripted services instead. The library's windows, shown
// in a host that installed neither, install them for the host (UseQtServicesInHost).
#pragma once

#include <string>

namespace platform::ui {

void InstallQtServices(const std::string& applicationTitle);

// Whether windows can be shown from this thread now: a QApplication runs, on this thread.
bool QtWindowsAvailable();

// For a window about to show in a host: when neither service was installed, installs both,
// titled with the host's application name. They answer through Qt while a QApplication runs
// on the calling thread and as the quiet defaults otherwise (the host may end its
// application and go on calling the library). A program's or test's own services stay.
void UseQtServicesInHost();

} // namespace platform::ui
