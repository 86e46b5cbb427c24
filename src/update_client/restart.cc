/*
 * Splits the kernel's NUL-separated copy of the command line into words, and hands such a list,
 * behind the executable's path, to a detached spawn whose failures come back as I/O errors.
 */
#include "update_client/restart.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <variant>

#include "support/spawn.h"

namespace tarnwick::update_client {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> words;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // With "app" and "-v" the file holds 7 bytes: the words start at 0 and 4, then start becomes 7
    // and the loop ends. An empty argument stays as an empty word, so later ones keep their
    // positions.
    words.emplace_back(all, start, end - start);
    start = end + 1;
  }
  // Nothing read means no program name to drop, and erasing from an empty vector is undefined.
  if (!words.empty()) words.erase(words.begin());
  return words;
}

Result<pid_t> start_detached(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  const std::string action = "Starting the updated application";
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(executable.string());
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::variant<pid_t, support::SpawnFailure> started = support::spawn_detached(executable, std::move(words));
  if (const support::SpawnFailure* failure = std::get_if<support::SpawnFailure>(&started)) {
    return AppError::io_errno(action, executable, failure->preparing ? ENOMEM : failure->error);
  }
  return std::get<pid_t>(started);
}

}  // namespace tarnwick::update_client
