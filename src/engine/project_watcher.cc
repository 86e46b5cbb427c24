#include "engine/project_watcher.h"

#include <string>
#include <utility>

#include "core/error/error.h"

namespace tarnwick::engine {

Result<std::unique_ptr<ProjectWatcher>> ProjectWatcher::start(const std::filesystem::path& tickets_folder,
                                                              FileEventSource& files, WakeSource& wake,
                                                              SignalSender sender) {
  std::unique_ptr<ProjectWatcher> watcher(new ProjectWatcher());
  Result<std::unique_ptr<FileWatch>> watch = files.watch(tickets_folder, sender);
  if (!watch.ok()) {
    return AppError(ErrorCode::kIo, "Watching " + tickets_folder.string() + " failed: " + watch.error().message(),
                    true);
  }
  watcher->file_watch_ = std::move(*watch);
  watcher->wake_ = wake.observe([sender] { sender(Wake{}); });
  return watcher;
}

ProjectWatcher::~ProjectWatcher() { stop(); }

void ProjectWatcher::stop() {
  wake_.reset();
  file_watch_.reset();
}

}  // namespace tarnwick::engine
