// The one door to administrator rights: run a Script and wait for it.
//
// run blocks its caller until the script has ended or the prompt has failed,
// with no time limit (a person may take a while to answer). Callers run it
// on a blocking worker, never on the thread that draws the window.
#ifndef TARNWICK_PRIVILEGED_PRIVILEGED_H_
#define TARNWICK_PRIVILEGED_PRIVILEGED_H_

#include <optional>

#include "privileged/prompt_error.h"
#include "privileged/script.h"

namespace tarnwick::privileged {

class Privileged {
 public:
  virtual ~Privileged() = default;
  // Nothing when the script ran to success, else why it did not.
  [[nodiscard]] virtual std::optional<PromptError> run(const Script& script) = 0;
};

}  // namespace tarnwick::privileged

#endif  // TARNWICK_PRIVILEGED_PRIVILEGED_H_
