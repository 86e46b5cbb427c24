// The tool's standard input as it was when the process started. A parent may
// start the tool with descriptor 0 closed (a shell's `<&-`, a daemon that
// closed its own); the first file the tool opened would then take that
// number, and a description read from /dev/stdin would read that file.
// hold_standard_input puts /dev/null there first and remembers that it was
// closed, so that such a read says standard input is closed instead.
// Called once, at the start of the process, before any other thread exists.
#ifndef TARNWICK_CLI_STANDARD_INPUT_H_
#define TARNWICK_CLI_STANDARD_INPUT_H_

namespace tarnwick::cli {

void hold_standard_input();

// Whether hold_standard_input found descriptor 0 closed.
bool standard_input_was_closed();

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_STANDARD_INPUT_H_
