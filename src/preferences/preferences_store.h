// PreferencesStore: the user's view preferences of this device, kept in the
// data folder as `device-preferences.json`.
//
// The document is whatever JSON object the front end sends; nothing here
// reads its keys. Its objects keep their keys in ascending byte order at
// every level, in memory and in the file. The file holds the document with
// two spaces of indentation, ": " between key and value and no line feed
// after the closing brace ("{}" when empty). A file that does not hold a
// JSON object is set aside as `device-preferences.invalid.json` at load.
//
// The file is read only by load and written only by write; a change made to
// it afterwards by hand is not seen and is overwritten by the next write.
//
// Threads: any thread may call read and write. One reader-writer lock guards
// the document: reads copy under the read lock; a write holds the write lock
// across serialising, saving and replacing the document, so a failed save
// leaves memory and file as they were and a reader never sees a document
// that is not on disk.
#ifndef TARNWICK_PREFERENCES_PREFERENCES_STORE_H_
#define TARNWICK_PREFERENCES_PREFERENCES_STORE_H_

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/error/result.h"
#include "core/storage/file_system.h"
#include "support/json.h"
#include "support/writer_first_mutex.h"

namespace tarnwick::preferences {

inline constexpr std::string_view kPreferencesFileName = "device-preferences.json";
inline constexpr std::string_view kInvalidPreferencesFileName = "device-preferences.invalid.json";

class PreferencesStore {
 public:
  // Never fails: a missing or unreadable file gives an empty document, and
  // one that is not a JSON object is renamed aside (a failed rename is
  // ignored). Nothing is written. `file_system` carries the writes (nullptr:
  // the real one).
  static std::unique_ptr<PreferencesStore> load(const std::filesystem::path& data_folder,
                                                core::storage::FileSystem* file_system = nullptr);

  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A copy of the whole document: always a JSON object.
  support::Json read() const;

  // Replaces the whole document and the file. A value that is not a JSON
  // object is refused (parse_failed) since the next load would set such a
  // file aside. Failures: "Preferences could not be serialized: {}"
  // (internal, not recoverable); the AppError::io of "Saving your
  // preferences". On failure the document in memory stays as it was.
  Status write(support::Json document);

 private:
  PreferencesStore(std::filesystem::path path, support::Json document, core::storage::FileSystem& fs)
      : path_(std::move(path)), fs_(fs), document_(std::move(document)) {}

  const std::filesystem::path path_;
  core::storage::FileSystem& fs_;
  mutable support::WriterFirstMutex mutex_;
  support::Json document_ TW_GUARDED_BY(mutex_);  // always an object
};

}  // namespace tarnwick::preferences

#endif  // TARNWICK_PREFERENCES_PREFERENCES_STORE_H_
