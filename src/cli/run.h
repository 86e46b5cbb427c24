// The whole life of one run of the tool: arguments in, one outcome printed,
// an exit status out. The only statuses are 0 (a value or the usage text on
// standard output) and 1 (an error envelope on standard error).
#ifndef TARNWICK_CLI_RUN_H_
#define TARNWICK_CLI_RUN_H_

#include <span>
#include <string>

namespace tarnwick::cli {

// The entry point: ignores SIGPIPE (a closed pipe is a failed write, not a
// death by signal), runs the command named by argv[1..] and writes its
// outcome. Every exception is caught and printed as an internal error.
int run(int argc, char** argv);

// The same without the process: the text meant for standard output and for
// standard error, and the status.
struct Printed {
  int status = 0;
  std::string out;
  std::string err;
};
Printed run_with(std::span<const std::string> args);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_RUN_H_
