#include "preferences/preferences_store.h"

#include <exception>
#include <string>
#include <system_error>

#include "core/storage/atomic_write.h"
#include "support/writer_first_mutex.h"

namespace tarnwick::preferences {

std::unique_ptr<PreferencesStore> PreferencesStore::load(const std::filesystem::path& data_folder,
                                                         core::storage::FileSystem* file_system) {
  core::storage::FileSystem& fs = file_system != nullptr ? *file_system : core::storage::system_file_system();
  std::filesystem::path path = data_folder / kPreferencesFileName;
  std::error_code ignored;
  std::filesystem::create_directories(data_folder, ignored);

  support::Json document = support::Json::object();
  std::string bytes;
  // Read through a link, as the user may keep the file elsewhere; anything
  // but a regular file is no preferences file.
  if (!core::storage::read_regular_file(path, core::storage::FinalLink::kFollow, &bytes)) {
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
  support::ReaderLock lock(mutex_);
  return document_;
}

Status PreferencesStore::write(support::Json document) {
  if (!document.is_object()) {
    return AppError::parse_failed(std::string("Preferences must be a JSON object; found ") +
                                  std::string(support::json_type_name(document)));
  }
  support::WriterLock lock(mutex_);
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
