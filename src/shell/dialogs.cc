#include "shell/dialogs.h"

#include <system_error>

namespace tarnwick::shell {

std::filesystem::path dialog_start_folder(const DialogRequest& request, const std::filesystem::path& home) {
  const std::filesystem::path& wanted = request.start_folder;
  if (wanted.empty() || !wanted.is_absolute()) return home;
  // A project folder that was moved away is the usual case: open where it
  // was, in the folder that held it.
  std::filesystem::path folder = wanted.lexically_normal();
  if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();  // a trailing slash
  for (;; folder = folder.parent_path()) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return folder;
    if (folder == folder.root_path()) return home;
  }
}

}  // namespace tarnwick::shell
