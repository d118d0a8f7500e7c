// The settings dialogs behind the core's dialog interfaces. The library registers them when
// it is loaded; each Display call gets a dialog only on the thread of a running
// QApplication, and the dialog's message boxes and file pickers are Qt's, titled for the
// host, unless the host installed its own services. Elsewhere (a C host without Qt, another
// thread) the Display call is refused with error 5 and a description of why; nothing changes.
#pragma once

#include "rozuzezer/core/SettingsDialogs.h"

namespace rozuzezer::ui {

// Registers the three dialogs (what the library does when it is loaded); a test that
// replaced them puts them back with this.
void RegisterSettingsDialogs();

// Whether a dialog can be shown from this thread now.
bool DialogsAvailable();

} // namespace rozuzezer::ui
