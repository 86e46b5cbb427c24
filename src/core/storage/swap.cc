/*
 * Hands exchanges to the system file system and sorts the errors they may give into "cannot be
 * done here" and "failed this time".
 */
#include "core/storage/swap.h"

#include <cerrno>

#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

std::error_code swap_paths(const std::filesystem::path& first, const std::filesystem::path& second) {
  return system_file_system().exchange(first, second);
}

std::optional<bool> volume_declares_swap(const std::filesystem::path&) { return std::nullopt; }

bool is_swap_unsupported(const std::error_code& error) {
  // Numbers are compared as errno values, which they are only in these two categories; any other
  // category answers false.
  if (error.category() != std::system_category() && error.category() != std::generic_category()) return false;
  switch (error.value()) {
    case EINVAL:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS:
      return true;
    default:
      return false;
  }
}

}  // namespace tarnwick::core::storage
