// Native open dialogs, as one service the dialog built-in of the page and the
// choose commands share. `open` is called from a worker that waits; the
// dialog itself is shown on the main thread and answered from its response.
// Quitting the application cancels every dialog still open.
#ifndef TARNWICK_SHELL_DIALOGS_H_
#define TARNWICK_SHELL_DIALOGS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::shell {

struct DialogRequest {
  std::string title;
  bool folders = false;   // choose folders instead of files
  bool multiple = false;  // allow several entries
  // Where the dialog opens; empty for the home folder.
  std::filesystem::path start_folder;
};

// The folder a dialog for `request` opens in: its start folder when that is
// an absolute path to a folder, else the nearest folder above it that
// exists, else `home`. Never a list of recent files, where a typed path only
// completes and a folder cannot be chosen.
std::filesystem::path dialog_start_folder(const DialogRequest& request, const std::filesystem::path& home);

// One chosen entry. `local_path` is empty for an entry that is not a local
// file (a remote location the dialog offered).
struct DialogEntry {
  std::filesystem::path local_path;
  std::string uri;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Blocks the calling worker until the user answers; empty when cancelled.
  // Never call it on the main thread.
  virtual std::vector<DialogEntry> open(const DialogRequest& request) = 0;
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_DIALOGS_H_
