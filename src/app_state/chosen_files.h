// The files picked in native dialogs, each held under a random token until
// one attach or reference command takes it.
//
// Threads: any thread may hold and take; one mutex guards the map, held for
// one insert or one removal.
#ifndef TARNWICK_APP_STATE_CHOSEN_FILES_H_
#define TARNWICK_APP_STATE_CHOSEN_FILES_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error/error.h"
#include "support/mutex.h"

namespace tarnwick::app_state {

// What a command answers for a token that is not held (never held, or taken
// already).
inline constexpr std::string_view kChosenFileGone = "That file is no longer chosen. Choose it again.";
// kChosenFileGone as not_found, recoverable, no context.
AppError chosen_file_gone_error();

class ChosenFiles {
 public:
  // Makes tokens: hyphenated lowercase version-4 UUIDs unless a test gives
  // its own maker.
  explicit ChosenFiles(std::function<std::string()> make_token = nullptr);

  // Holds the path under a new token and answers the token.
  std::string hold(std::filesystem::path path);
  // The path held under the token, which is then no longer held; nothing
  // for a token that is not held.
  std::optional<std::filesystem::path> take(std::string_view token);

 private:
  std::function<std::string()> make_token_;
  support::Mutex mutex_;
  std::unordered_map<std::string, std::filesystem::path> held_ TW_GUARDED_BY(mutex_);
};

}  // namespace tarnwick::app_state

#endif  // TARNWICK_APP_STATE_CHOSEN_FILES_H_
