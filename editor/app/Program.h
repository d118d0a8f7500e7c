// The LumoEdit program: the Qt application, its services, the main window with the real
// editor window, and the event loop. main() runs it; the start-up benchmark runs it too and
// is told when the program first stands idle with its window shown.
#pragma once

#include <functional>

namespace lumoedit {

// Returns the program's exit code. `whenIdle`, when given, runs once the main window shows
// the editor and the event loop has nothing left to do; it may quit the application.
int RunLumoEdit(int argc, char** argv, std::function<void()> whenIdle = {});

// First thing in main: a standard descriptor (0, 1, 2) the program was started without (a
// launcher's `2>&-`) is opened on /dev/null, so no connection the program makes (the X
// server's, the sound server's) lands on it and gets what a library prints there.
void OpenMissingStandardDescriptors();

} // namespace lumoedit
