#include "preferences/preferences_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>

#include "core/storage/atomic_write.h"

namespace tarnwick::preferences {
namespace {

// Reads a whole file, following links, without waiting on a FIFO.
bool read_whole(const std::filesystem::path& path, std::string* bytes) {
  if (core::storage::holds_nul(path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string out;
  char buffer[65536];
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (ok) *bytes = std::move(out);
  return ok;
}

}  // namespace

std::unique_ptr<PreferencesStore> PreferencesStore::load(const std::filesystem::path& data_folder,
                                                         core::storage::FileSystem* file_system) {
  core::storage::FileSystem& fs = file_system != nullptr ? *file_system : core::storage::system_file_system();
  std::filesystem::path path = data_folder / kPreferencesFileName;
  std::error_code ignored;
  std::filesystem::create_directories(data_folder, ignored);

  support::Json document = support::Json::object();
  std::string bytes;
  if (read_whole(path, &bytes)) {
    std::optional<support::Json> parsed = support::parse_json(bytes);
    if (parsed && parsed->is_object()) {
      document = std::move(*parsed);
    } else {
      // Keep what the user had where they can find it; the next write
      // starts a new file.
      std::filesystem::rename(path, data_folder / kInvalidPreferencesFileName, ignored);
    }
  }
  return std::unique_ptr<PreferencesStore>(new PreferencesStore(std::move(path), std::move(document), fs));
}

support::Json PreferencesStore::read() const {
  std::shared_lock lock(mutex_);
  return document_;
}

Status PreferencesStore::write(support::Json document) {
  if (!document.is_object()) {
    return AppError::parse_failed(std::string("Preferences must be a JSON object; found ") +
                                  std::string(support::json_type_name(document)));
  }
  std::unique_lock lock(mutex_);
  std::string bytes;
  try {
    bytes = support::dump_json(document, 2);
  } catch (const std::exception& e) {
    return AppError(ErrorCode::kInternal, std::string("Preferences could not be serialized: ") + e.what(),
                    /*recoverable=*/false);
  }
  TW_RETURN_IF_ERROR(core::storage::atomic_write(fs_, "Saving your preferences", path_, bytes));
  document_ = std::move(document);
  return {};
}

}  // namespace tarnwick::preferences
