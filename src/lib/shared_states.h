// The shared states a body takes from the application besides AppState.
#ifndef TARNWICK_LIB_SHARED_STATES_H_
#define TARNWICK_LIB_SHARED_STATES_H_

#include <memory>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "lib/command.h"
#include "shell/state.h"

namespace tarnwick::lib {

// The registered T; missing only when start-up did not finish, which the
// call is told as an internal error naming `what`.
template <typename T>
Result<std::shared_ptr<T>> shared_state(const CommandCall& call, std::string_view what) {
  std::shared_ptr<T> state = call.app.states().get<T>();
  if (state == nullptr) {
    return AppError(
        ErrorCode::kInternal,
        "The command " + std::string(call.command) + " needs the " + std::string(what) + ", which is not there",
        /*recoverable=*/false);
  }
  return state;
}

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_SHARED_STATES_H_
