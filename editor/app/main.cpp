// LumoEdit: the main window with the item editor window inside it.
//   LumoEdit [file] [/debug]
#include "editor/app/Program.h"

#include <fcntl.h>

#include <cerrno>

int main(int argc, char** argv) {
    // A standard descriptor the program was started without (a launcher's `2>&-`) is opened on
    // /dev/null, so no connection the program makes (the X server's, the sound server's) lands
    // on it and gets what a library prints there. Opened in order, each takes the lowest free
    // number: its own.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    return lumoedit::RunLumoEdit(argc, argv);
}
