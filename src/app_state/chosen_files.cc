/*
 * Keeps each chosen path under its token until it is taken: hold inserts, take removes, both under
 * one mutex, so when two takes race with the same token one gets the path and the other nothing.
 */
#include "app_state/chosen_files.h"

#include <utility>

#include "support/mutex.h"
#include "support/random.h"

namespace tarnwick::app_state {

AppError chosen_file_gone_error() { return AppError::not_found(std::string(kChosenFileGone)); }

ChosenFiles::ChosenFiles(std::function<std::string()> make_token)
    : make_token_(make_token ? std::move(make_token)
                             : std::function<std::string()>([] { return support::uuid_v4(); })) {}

std::string ChosenFiles::hold(std::filesystem::path path) {
  std::string token = make_token_();
  support::MutexLock lock(mutex_);
  held_.insert_or_assign(token, std::move(path));
  return token;
}

std::optional<std::filesystem::path> ChosenFiles::take(std::string_view token) {
  support::MutexLock lock(mutex_);
  auto found = held_.find(std::string(token));
  if (found == held_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the map's element and the path in it.
  std::filesystem::path path = std::move(found->second);
  held_.erase(found);
  return path;
}

}  // namespace tarnwick::app_state
