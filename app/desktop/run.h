// The desktop program's start-up: everything main does.
#ifndef TARNWICK_DESKTOP_RUN_H_
#define TARNWICK_DESKTOP_RUN_H_

#include "shell_gtk/shell_gtk.h"

namespace tarnwick::desktop {

// The shell as the program builds it: the embedded page, the setup hook,
// the command table and the system opener. Tests of the whole program run
// a shell from these.
shell::GtkShellOptions shell_options();

// Starts the application and runs its event loop on this thread. Returns
// the exit status: the one asked for when the application quit, or 101
// after a start-up failure, whose one line is then on standard error.
int run();

}  // namespace tarnwick::desktop

#endif  // TARNWICK_DESKTOP_RUN_H_
