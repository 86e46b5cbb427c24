// Runs the built tool as a child process and collects what it printed.
#ifndef TARNWICK_TESTS_CLI_TOOL_RUNNER_H_
#define TARNWICK_TESTS_CLI_TOOL_RUNNER_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct ToolRun {
  // The exit status, or 128 + the signal number when a signal ended it.
  int status = -1;
  std::string out;
  std::string err;
};

struct ToolOptions {
  // The working folder of the child; empty: this process's own.
  std::filesystem::path cwd;
  // Variables to set (a text) or remove (nothing) in the child's environment.
  std::map<std::string, std::optional<std::string>> env;
  // Run as user and group 65534 with no supplementary groups (tests run as
  // root, for which read-only folders are writable).
  bool unprivileged = false;
  // A command the tool runs under, its words before the tool's path (a
  // user without an entry in the password database, a mount namespace of
  // its own).
  std::vector<std::string> wrapper;
  // Close the reading side of the child's standard output (or error) before
  // it starts, so that every write to it fails with a broken pipe.
  bool close_out = false;
  bool close_err = false;
  // When set, the child's standard input is a pipe that carries this text
  // and then ends (the child may stop reading early); else it is this
  // process's own.
  std::optional<std::string> input;
  // When not negative (and `input` is not set), the child's standard input is
  // this descriptor: one end of a socket pair, a terminal. This process
  // closes its copy once the child has started, so that the child holds the
  // only one and its end goes away with it.
  int input_fd = -1;
  // Start the child with its standard input closed (a shell's `<&-`), when
  // neither `input` nor `input_fd` is set.
  bool close_in = false;
};

ToolRun run_tool(const std::vector<std::string>& args, const ToolOptions& options = {});

// The path of the binary under test.
std::filesystem::path tool_path();

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTS_CLI_TOOL_RUNNER_H_
