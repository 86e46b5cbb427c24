// Starting the application again from its replaced bundle.
//
// The new process runs the executable that now stands at the running one's
// path inside the bundle (the path is worked out before the bundle is
// replaced: /proc/self/exe would still name the old, removed file). It gets
// the running process's arguments, its own session (so it outlives the
// terminal or the process group of the old one), standard input from
// /dev/null, the same standard output and error, and no other descriptor of
// this process: no lock, socket or watch handle leaks into it.
//
// Callable from any thread; nothing is kept.
#ifndef TARNWICK_UPDATE_CLIENT_RESTART_H_
#define TARNWICK_UPDATE_CLIENT_RESTART_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error/result.h"

namespace tarnwick::update_client {

// The running process's arguments after the program name, from
// /proc/self/cmdline; empty when they cannot be read.
std::vector<std::string> own_arguments();

// Starts `executable` with argv[0] = its path and then `arguments`, in a new
// session; returns the new process's id. Fails (io) when it cannot start.
Result<pid_t> start_detached(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace tarnwick::update_client

#endif  // TARNWICK_UPDATE_CLIENT_RESTART_H_
