// The administrator prompt on Linux: polkit's pkexec runs
// `/bin/sh -c SCRIPT` as root once the user's session agent has asked for
// and accepted an administrator's password.
//
// pkexec is started from the calling thread (a blocking worker), in a new
// session with standard input and output on /dev/null and standard error
// captured, and with no other descriptor of this process. Without the new
// session pkexec would, when no graphical agent answers, ask for the
// password on the terminal the program was started from and wait there.
// Messages are asked for in the C locale, so that pkexec's refusal can be
// recognised by its text.
//
// How pkexec ends becomes the outcome:
//   0                            success
//   126                          Cancelled (the user dismissed the dialog)
//   127, "Not authorized"        Refused
//   127, anything else           Failed, no code, its standard error (no
//                                polkit daemon, no agent, a command missing)
//   any other status             Failed with that code (the script's own
//                                exit status) and its standard error
//   a signal                     Failed, no code
// A script naming a path that is not UTF-8 is refused before pkexec starts:
// shell_quote would write another path in its place.
//
// Thread-safe: each run spawns its own process and keeps no state.
#ifndef TARNWICK_PRIVILEGED_PKEXEC_PROMPT_H_
#define TARNWICK_PRIVILEGED_PKEXEC_PROMPT_H_

#include <filesystem>
#include <optional>
#include <utility>

#include "privileged/privileged.h"

namespace tarnwick::privileged {

inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";

class PkexecPrompt : public Privileged {
 public:
  // `pkexec`: the program to start; tests name a stand-in.
  explicit PkexecPrompt(std::filesystem::path pkexec = kPkexecPath) : pkexec_(std::move(pkexec)) {}

  [[nodiscard]] std::optional<PromptError> run(const Script& script) override;

 private:
  std::filesystem::path pkexec_;
};

}  // namespace tarnwick::privileged

#endif  // TARNWICK_PRIVILEGED_PKEXEC_PROMPT_H_
