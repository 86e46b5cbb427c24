// The desktop program's start-up: everything main does.
#ifndef TARNWICK_DESKTOP_RUN_H_
#define TARNWICK_DESKTOP_RUN_H_

namespace tarnwick::desktop {

// Starts the application and runs its event loop on this thread. Returns
// the exit status: the one asked for when the application quit, or 101
// after a start-up failure, whose one line is then on standard error.
int run();

}  // namespace tarnwick::desktop

#endif  // TARNWICK_DESKTOP_RUN_H_
