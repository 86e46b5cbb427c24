// A FileSystem that passes every call to another one, except the calls a
// test told it to fail. Used to show what a write leaves behind when the Nth
// write, flush, rename or exchange goes wrong, and to simulate short writes
// and interrupted calls without a real device doing so.
//
// calls() counts from the moment the object is made; a fault armed with
// fail_nth (or an action armed with before_nth) counts from the moment it is
// armed. The calls made through a folder's handle (read_file_in,
// exchange_in, ...) count as the calls they stand for (read_file, exchange,
// ...). Its clock runs on its own: pause() moves it on at once instead of
// sleeping, so a wait for a file to hold still costs a test no time. Calls
// may come from any thread; the counters are guarded by one mutex.
#ifndef TARNWICK_CORE_STORAGE_FAULT_INJECTING_FILE_SYSTEM_H_
#define TARNWICK_CORE_STORAGE_FAULT_INJECTING_FILE_SYSTEM_H_

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

enum class FileOp {
  kCreateNewFile,
  kWrite,
  kSync,
  kSetMode,
  kClose,
  kOpenDirectory,
  kModeOf,
  kRename,
  kExchange,
  kRenameNoReplace,
  kMakeDirectory,
  kListDirectory,
  kLockFolder,
  kRemove,
  kReadFile,
};
inline constexpr size_t kFileOpCount = 15;

std::string_view to_string(FileOp op);

class FaultInjectingFileSystem final : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& base = system_file_system()) : base_(base) {}

  // The nth call of `op` made after this one (1 for the next call, whatever
  // calls of `op` came before) fails with `errno_value` and does not reach
  // the underlying file system. Several faults may be armed; two armed for
  // the same call keep the later errno.
  void fail_nth(FileOp op, int nth, int errno_value);
  // Every write hands at most `limit` bytes to the underlying file system.
  void limit_writes(size_t limit);
  // Runs just before each exchange is passed on, with the call's paths.
  void before_exchange(std::function<void(const std::filesystem::path&, const std::filesystem::path&)> action);
  // Runs just before each folder creation is passed on, with its path.
  void before_make_directory(std::function<void(const std::filesystem::path&)> action);
  // Runs just before each rename that replaces nothing is passed on, with
  // the call's paths.
  void before_rename_no_replace(std::function<void(const std::filesystem::path&, const std::filesystem::path&)> action);
  // Runs `action` just before the nth call of `op` made after this one is
  // passed on (counted as fail_nth counts), whatever that call is.
  void before_nth(FileOp op, int nth, std::function<void()> action);
  // Runs just after each exchange was passed on (whether it succeeded or
  // not), with the call's paths.
  void after_exchange(std::function<void(const std::filesystem::path&, const std::filesystem::path&)> action);
  // Runs just before each read of a whole file is passed on, with its path.
  void before_read(std::function<void(const std::filesystem::path&)> action);
  // Runs at each pause, with its length, before the clock moves on.
  void on_pause(std::function<void(std::chrono::milliseconds)> action);
  // for_each_file_in reports the change time `changed` gives for a name,
  // when it gives one, in place of the file's own.
  void report_change_times(
      std::function<std::optional<std::chrono::system_clock::time_point>(std::string_view name)> changed);
  // How many calls of `op` were made so far, failed ones included.
  int calls(FileOp op) const;
  // Every counted call so far, in order.
  std::vector<FileOp> trace() const;

  std::error_code create_new_file(const std::filesystem::path& path, mode_t mode, int* fd) override;
  std::error_code write_some(int fd, std::string_view bytes, size_t* written) override;
  std::error_code sync(int fd) override;
  std::error_code set_mode(int fd, mode_t mode) override;
  std::error_code close(int fd) override;
  std::error_code open_directory(const std::filesystem::path& path, int* fd) override;
  std::error_code mode_of(const std::filesystem::path& path, mode_t* mode) override;
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::error_code exchange(const std::filesystem::path& first, const std::filesystem::path& second) override;
  std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::error_code make_directory(const std::filesystem::path& path, mode_t mode) override;
  std::error_code list_directory(const std::filesystem::path& path, std::vector<DirectoryEntry>* entries) override;
  std::error_code lock_folder(const std::filesystem::path& path, int* fd) override;
  std::error_code remove(const std::filesystem::path& path) override;
  std::error_code read_file(const std::filesystem::path& path, std::string* bytes) override;
  // Passed on uncounted; what is made and removed through the handle counts
  // as create_new_file and remove.
  std::error_code open_folder(const std::filesystem::path& path, int* folder) override;
  std::error_code create_new_file_in(int folder, const std::filesystem::path& folder_path, std::string_view name,
                                     mode_t mode, int* fd) override;
  std::error_code remove_in(int folder, const std::filesystem::path& folder_path, std::string_view name) override;
  std::error_code remove_folder_in(int folder, const std::filesystem::path& folder_path,
                                   std::string_view name) override;
  // Passed on uncounted.
  std::error_code for_each_file_in(
      int folder, const std::filesystem::path& folder_path,
      const std::function<void(std::string_view name, std::chrono::system_clock::time_point changed)>& visit) override;
  std::error_code read_file_in(int folder, const std::filesystem::path& folder_path, std::string_view name,
                               FinalLink final_link, FileRead* read) override;
  std::error_code exchange_in(int folder, const std::filesystem::path& folder_path, std::string_view first,
                              std::string_view second) override;
  std::error_code rename_in(int folder, const std::filesystem::path& folder_path, std::string_view from,
                            std::string_view to) override;
  std::error_code mode_of_in(int folder, const std::filesystem::path& folder_path, std::string_view name,
                             mode_t* mode) override;
  std::error_code open_directory_in(int folder, const std::filesystem::path& folder_path, int* fd) override;
  std::error_code lock_folder_in(int folder, const std::filesystem::path& folder_path, int* fd) override;
  // Passed on uncounted.
  bool is_folder_at(int folder, const std::filesystem::path& folder_path) override;
  // The underlying clock plus every pause so far.
  std::chrono::system_clock::time_point now() override;
  void pause(std::chrono::milliseconds duration) override;

 private:
  using PathsAction = std::function<void(const std::filesystem::path&, const std::filesystem::path&)>;

  // Counts the call, runs the action armed before it and answers the armed
  // fault for it, if any.
  std::error_code enter(FileOp op);
  // The exchange of two paths, with the hooks around it.
  std::error_code exchange_with_hooks(const std::filesystem::path& first, const std::filesystem::path& second,
                                      const std::function<std::error_code()>& pass_on);

  FileSystem& base_;
  mutable std::mutex mutex_;
  std::array<int, kFileOpCount> calls_ = {};      // guarded by mutex_
  std::map<std::pair<FileOp, int>, int> faults_;  // guarded by mutex_
  size_t write_limit_ = 0;                        // guarded by mutex_; 0: none
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> before_exchange_;           // guarded
  std::function<void(const std::filesystem::path&)> before_make_directory_;                                   // guarded
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> before_rename_no_replace_;  // guarded
  std::map<std::pair<FileOp, int>, std::function<void()>> actions_;                                           // guarded
  PathsAction after_exchange_;                                                                                // guarded
  std::function<void(const std::filesystem::path&)> before_read_;                                             // guarded
  std::function<void(std::chrono::milliseconds)> on_pause_;                                                   // guarded
  std::function<std::optional<std::chrono::system_clock::time_point>(std::string_view)> changed_;             // guarded
  std::chrono::nanoseconds paused_{0};                                                                        // guarded
  std::vector<FileOp> trace_;                                                                                 // guarded
};

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_FAULT_INJECTING_FILE_SYSTEM_H_
