// What start-up says when it cannot go on. Each failure is one line on
// standard error and exit status 101.
#ifndef TARNWICK_SHELL_STARTUP_H_
#define TARNWICK_SHELL_STARTUP_H_

#include <string>
#include <string_view>

namespace tarnwick::shell {

inline constexpr int kStartupFailureStatus = 101;

// The application could not be built (no display, say).
inline std::string build_failure_line(std::string_view error) {
  return "Tarnwick desktop should run: " + std::string(error);
}

// The window could not be created.
inline std::string window_failure_line(std::string_view error) { return "Failed to setup app: " + std::string(error); }

// The setup hook failed; for an AppError, `error` is its message.
inline std::string setup_failure_line(std::string_view error) {
  return window_failure_line("error encountered during setup hook: " + std::string(error));
}

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_STARTUP_H_
