// Starting another program as a child that takes nothing of this process
// along: it runs in a session of its own (so it outlives the terminal or the
// process group of this one), with every signal at its default and none
// blocked, standard input from /dev/null and no descriptor of this process
// above standard error (no lock, socket or watch handle leaks into it).
// Standard output and error are this process's own unless the caller says
// otherwise.
//
// Used for the restart into an updated bundle and for the administrator
// prompt. Callable from any thread; the caller waits for the child, or not.
#ifndef TARNWICK_SUPPORT_SPAWN_H_
#define TARNWICK_SUPPORT_SPAWN_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick::support {

struct ChildSetup {
  // Standard output to /dev/null; false: this process's own.
  bool output_to_null = false;
  // Standard error to this descriptor of this process; -1: its own.
  int error_to = -1;
  // The child's environment ("NAME=value"); none: this process's own.
  const std::vector<std::string>* environment = nullptr;
};

struct SpawnFailure {
  // The start was not even tried: the spawn's attributes or file actions
  // could not be set up.
  bool preparing = false;
  int error = 0;  // errno
};

// Starts `program` with `arguments` (argv[0] first) as above; the child's
// process id, or why it did not start.
std::variant<pid_t, SpawnFailure> spawn_detached(const std::filesystem::path& program,
                                                 std::vector<std::string> arguments, const ChildSetup& setup = {});

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_SPAWN_H_
