/*
 * Counts file system calls, lets a test act on or fail a chosen one, and otherwise hands them to
 * base_. A counted operation begins with enter(), which numbers the call, runs the action armed
 * for it and returns the armed fault; apart from close, an error there ends the call before base_
 * is reached. Operations with a hook of their own then copy it under mutex_ and run it unlocked
 * before forwarding. The setters affect only calls that read their state afterwards, so a test
 * arms first and then runs the code it observes.
 */
#include "core/storage/fault_injecting_file_system.h"

namespace tarnwick::core::storage {

// The names are indexed by enumerator value, so their order must follow FileOp: kRename has value
// 7 and finds "rename" at index 7. A new operation needs its name at the same position and a
// larger kFileOpCount, which also sizes calls_.
std::string_view to_string(FileOp op) {
  static constexpr std::array<std::string_view, kFileOpCount> kNames = {
      "create_new_file", "write",          "sync",        "set_mode", "close",
      "open_directory",  "mode_of",        "rename",      "exchange", "rename_no_replace",
      "make_directory",  "list_directory", "lock_folder", "remove",   "read_file",
  };
  return kNames[static_cast<size_t>(op)];
}

void FaultInjectingFileSystem::fail_nth(FileOp op, int nth, int errno_value) {
  std::lock_guard lock(mutex_);
  // The key holds the absolute call number, not nth itself. After three writes, nth = 2 is stored
  // under call 5. An nth of 0 or less names a call already made and so does nothing. The entry
  // stays in the map after it fires, but the counter has moved past it, so it fires once.
  faults_[{op, calls_[static_cast<size_t>(op)] + nth}] = errno_value;
}

void FaultInjectingFileSystem::limit_writes(size_t limit) {
  std::lock_guard lock(mutex_);
  // Takes effect from the next write that reads it; 0 lifts the limit again.
  write_limit_ = limit;
}

void FaultInjectingFileSystem::before_exchange(
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> action) {
  std::lock_guard lock(mutex_);
  // There is one slot per hook: a second action replaces the first, and an empty function switches
  // the hook off. The same holds for the other setters that fill a single member.
  before_exchange_ = std::move(action);
}

void FaultInjectingFileSystem::before_make_directory(std::function<void(const std::filesystem::path&)> action) {
  std::lock_guard lock(mutex_);
  before_make_directory_ = std::move(action);
}

void FaultInjectingFileSystem::before_rename_no_replace(
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> action) {
  std::lock_guard lock(mutex_);
  before_rename_no_replace_ = std::move(action);
}

void FaultInjectingFileSystem::before_nth(FileOp op, int nth, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  // Uses the same absolute numbering as fail_nth, so an action and a fault can meet on one call;
  // the action then runs first and the call still fails. A second action for the same call
  // replaces the first.
  actions_[{op, calls_[static_cast<size_t>(op)] + nth}] = std::move(action);
}

void FaultInjectingFileSystem::after_exchange(PathsAction action) {
  std::lock_guard lock(mutex_);
  after_exchange_ = std::move(action);
}

void FaultInjectingFileSystem::before_read(std::function<void(const std::filesystem::path&)> action) {
  std::lock_guard lock(mutex_);
  before_read_ = std::move(action);
}

void FaultInjectingFileSystem::on_pause(std::function<void(std::chrono::milliseconds)> action) {
  std::lock_guard lock(mutex_);
  on_pause_ = std::move(action);
}

void FaultInjectingFileSystem::report_change_times(
    std::function<std::optional<std::chrono::system_clock::time_point>(std::string_view name)> changed) {
  std::lock_guard lock(mutex_);
  // Kept as a function and asked anew for each file visited, so a test can change its answers
  // between listings without setting it again.
  changed_ = std::move(changed);
}

int FaultInjectingFileSystem::calls(FileOp op) const {
  std::lock_guard lock(mutex_);
  return calls_[static_cast<size_t>(op)];
}

std::vector<FileOp> FaultInjectingFileSystem::trace() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while other threads go on adding
  // calls.
  return trace_;
}

// The action and the fault are both looked up in one locked step, before the action runs. A fault
// that the action arms for the same operation with nth = 1 therefore hits the following call, not
// this one.
std::error_code FaultInjectingFileSystem::enter(FileOp op) {
  std::function<void()> action;
  std::error_code error;
  {
    std::lock_guard lock(mutex_);
    // Incremented before use, so the first call has number 1, which is what fail_nth with nth = 1
    // stores on a fresh object.
    const int call = ++calls_[static_cast<size_t>(op)];
    trace_.push_back(op);
    // The function can be moved out because this call number does not come up again.
    if (const auto armed = actions_.find({op, call}); armed != actions_.end()) action = std::move(armed->second);
    if (const auto fault = faults_.find({op, call}); fault != faults_.end()) {
      // system_category makes the injected value compare equal to the error code built from a real
      // errno of the same number.
      error = {fault->second, std::system_category()};
    }
  }
  // The action may call back into this file system.
  if (action) action();
  // Returned only after the action has run. Without a fault this is the empty error code, which
  // tests as false and lets the caller go on.
  return error;
}

// Shared by exchange and exchange_in, which differ only in pass_on. An injected fault returns
// before either hook runs; a failure of the real exchange still reaches the after hook, and its
// error is returned unchanged afterwards.
std::error_code FaultInjectingFileSystem::exchange_with_hooks(const std::filesystem::path& first,
                                                              const std::filesystem::path& second,
                                                              const std::function<std::error_code()>& pass_on) {
  if (auto error = enter(FileOp::kExchange)) return error;
  PathsAction before;
  PathsAction after;
  {
    std::lock_guard lock(mutex_);
    // Both hooks are copied before the exchange and run without the lock, so they may call this
    // object. An after hook installed by the before hook waits for the next exchange.
    before = before_exchange_;
    after = after_exchange_;
  }
  if (before) before(first, second);
  const std::error_code error = pass_on();
  if (after) after(first, second);
  return error;
}

std::error_code FaultInjectingFileSystem::create_new_file(const std::filesystem::path& path, mode_t mode, int* fd) {
  // On an injected fault *fd keeps whatever the caller put there, since base_ is not asked. The
  // other operations with output parameters leave them alone in the same way.
  if (auto error = enter(FileOp::kCreateNewFile)) return error;
  return base_.create_new_file(path, mode, fd);
}

std::error_code FaultInjectingFileSystem::write_some(int fd, std::string_view bytes, size_t* written) {
  if (auto error = enter(FileOp::kWrite)) return error;
  size_t limit = 0;
  {
    std::lock_guard lock(mutex_);
    limit = write_limit_;
  }
  // Only the view is shortened, so the caller has to continue from *written. With a limit of 4,
  // ten bytes take at least three calls, of 4, 4 and 2 bytes, and each of them counts as a kWrite.
  if (limit != 0 && bytes.size() > limit) bytes = bytes.substr(0, limit);
  return base_.write_some(fd, bytes, written);
}

std::error_code FaultInjectingFileSystem::sync(int fd) {
  if (auto error = enter(FileOp::kSync)) return error;
  return base_.sync(fd);
}

std::error_code FaultInjectingFileSystem::set_mode(int fd, mode_t mode) {
  if (auto error = enter(FileOp::kSetMode)) return error;
  return base_.set_mode(fd, mode);
}

std::error_code FaultInjectingFileSystem::close(int fd) {
  // A failed close still releases the descriptor, as the system's does.
  auto error = enter(FileOp::kClose);
  // Runs even when a fault is armed, unlike the other operations; returning early would leak the
  // descriptor in the test process.
  auto closed = base_.close(fd);
  // The injected error wins over a real one from base_, so a test sees the errno it armed.
  return error ? error : closed;
}

std::error_code FaultInjectingFileSystem::open_directory(const std::filesystem::path& path, int* fd) {
  if (auto error = enter(FileOp::kOpenDirectory)) return error;
  return base_.open_directory(path, fd);
}

std::error_code FaultInjectingFileSystem::mode_of(const std::filesystem::path& path, mode_t* mode) {
  if (auto error = enter(FileOp::kModeOf)) return error;
  return base_.mode_of(path, mode);
}

std::error_code FaultInjectingFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto error = enter(FileOp::kRename)) return error;
  return base_.rename(from, to);
}

std::error_code FaultInjectingFileSystem::exchange(const std::filesystem::path& first,
                                                   const std::filesystem::path& second) {
  return exchange_with_hooks(first, second, [&] { return base_.exchange(first, second); });
}

std::error_code FaultInjectingFileSystem::rename_no_replace(const std::filesystem::path& from,
                                                            const std::filesystem::path& to) {
  if (auto error = enter(FileOp::kRenameNoReplace)) return error;
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> action;
  {
    std::lock_guard lock(mutex_);
    action = before_rename_no_replace_;
  }
  // Runs after the fault check and before base_ looks at the target, so an action that creates
  // `to` makes the real call meet an existing name.
  if (action) action(from, to);
  return base_.rename_no_replace(from, to);
}

std::error_code FaultInjectingFileSystem::make_directory(const std::filesystem::path& path, mode_t mode) {
  if (auto error = enter(FileOp::kMakeDirectory)) return error;
  std::function<void(const std::filesystem::path&)> action;
  {
    std::lock_guard lock(mutex_);
    action = before_make_directory_;
  }
  // An action that creates the folder first lets a test play another process winning the race.
  if (action) action(path);
  return base_.make_directory(path, mode);
}

std::error_code FaultInjectingFileSystem::list_directory(const std::filesystem::path& path,
                                                         std::vector<DirectoryEntry>* entries) {
  if (auto error = enter(FileOp::kListDirectory)) return error;
  return base_.list_directory(path, entries);
}

std::error_code FaultInjectingFileSystem::lock_folder(const std::filesystem::path& path, int* fd) {
  if (auto error = enter(FileOp::kLockFolder)) return error;
  return base_.lock_folder(path, fd);
}

std::error_code FaultInjectingFileSystem::remove(const std::filesystem::path& path) {
  if (auto error = enter(FileOp::kRemove)) return error;
  return base_.remove(path);
}

std::error_code FaultInjectingFileSystem::read_file(const std::filesystem::path& path, std::string* bytes) {
  if (auto error = enter(FileOp::kReadFile)) return error;
  std::function<void(const std::filesystem::path&)> action;
  {
    std::lock_guard lock(mutex_);
    action = before_read_;
  }
  if (action) action(path);
  return base_.read_file(path, bytes);
}

std::error_code FaultInjectingFileSystem::open_folder(const std::filesystem::path& path, int* folder) {
  // Bypasses enter(), so this step cannot be failed through fail_nth and does not appear in
  // trace().
  return base_.open_folder(path, folder);
}

// Overridden instead of inherited because the FileSystem default would drop the handle and call
// create_new_file by path; forwarding keeps base_'s own handle-based route under test. The other
// calls through a folder handle are forwarded for the same reason.
std::error_code FaultInjectingFileSystem::create_new_file_in(int folder, const std::filesystem::path& folder_path,
                                                             std::string_view name, mode_t mode, int* fd) {
  if (auto error = enter(FileOp::kCreateNewFile)) return error;
  return base_.create_new_file_in(folder, folder_path, name, mode, fd);
}

std::error_code FaultInjectingFileSystem::remove_in(int folder, const std::filesystem::path& folder_path,
                                                    std::string_view name) {
  if (auto error = enter(FileOp::kRemove)) return error;
  return base_.remove_in(folder, folder_path, name);
}

std::error_code FaultInjectingFileSystem::remove_folder_in(int folder, const std::filesystem::path& folder_path,
                                                           std::string_view name) {
  // Shares kRemove with remove and remove_in, so removing a file and then its folder makes calls 1
  // and 2 of one operation.
  if (auto error = enter(FileOp::kRemove)) return error;
  return base_.remove_folder_in(folder, folder_path, name);
}

std::error_code FaultInjectingFileSystem::for_each_file_in(
    int folder, const std::filesystem::path& folder_path,
    const std::function<void(std::string_view name, std::chrono::system_clock::time_point changed)>& visit) {
  std::function<std::optional<std::chrono::system_clock::time_point>(std::string_view)> reported;
  {
    std::lock_guard lock(mutex_);
    reported = changed_;
  }
  // Without a replacement the caller's visit goes straight through.
  if (!reported) return base_.for_each_file_in(folder, folder_path, visit);
  return base_.for_each_file_in(folder, folder_path,
                                [&](std::string_view name, std::chrono::system_clock::time_point changed) {
                                  // A nullopt answer falls back on the file's own change time, so
                                  // a test can age one name and leave its neighbours as they are.
                                  visit(name, reported(name).value_or(changed));
                                });
}

std::error_code FaultInjectingFileSystem::read_file_in(int folder, const std::filesystem::path& folder_path,
                                                       std::string_view name, FinalLink final_link, FileRead* read) {
  if (auto error = enter(FileOp::kReadFile)) return error;
  std::function<void(const std::filesystem::path&)> action;
  {
    std::lock_guard lock(mutex_);
    action = before_read_;
  }
  // The hook is the one read_file uses, so it gets the joined path although base_ reads through
  // the handle.
  if (action) action(folder_path / name);
  return base_.read_file_in(folder, folder_path, name, final_link, read);
}

std::error_code FaultInjectingFileSystem::exchange_in(int folder, const std::filesystem::path& folder_path,
                                                      std::string_view first, std::string_view second) {
  // The hooks receive full paths, while base_ gets the handle and the bare names.
  return exchange_with_hooks(folder_path / first, folder_path / second,
                             [&] { return base_.exchange_in(folder, folder_path, first, second); });
}

std::error_code FaultInjectingFileSystem::rename_in(int folder, const std::filesystem::path& folder_path,
                                                    std::string_view from, std::string_view to) {
  if (auto error = enter(FileOp::kRename)) return error;
  return base_.rename_in(folder, folder_path, from, to);
}

std::error_code FaultInjectingFileSystem::mode_of_in(int folder, const std::filesystem::path& folder_path,
                                                     std::string_view name, mode_t* mode) {
  if (auto error = enter(FileOp::kModeOf)) return error;
  return base_.mode_of_in(folder, folder_path, name, mode);
}

std::error_code FaultInjectingFileSystem::open_directory_in(int folder, const std::filesystem::path& folder_path,
                                                            int* fd) {
  if (auto error = enter(FileOp::kOpenDirectory)) return error;
  return base_.open_directory_in(folder, folder_path, fd);
}

std::error_code FaultInjectingFileSystem::lock_folder_in(int folder, const std::filesystem::path& folder_path,
                                                         int* fd) {
  if (auto error = enter(FileOp::kLockFolder)) return error;
  return base_.lock_folder_in(folder, folder_path, fd);
}

bool FaultInjectingFileSystem::is_folder_at(int folder, const std::filesystem::path& folder_path) {
  return base_.is_folder_at(folder, folder_path);
}

std::chrono::system_clock::time_point FaultInjectingFileSystem::now() {
  std::chrono::nanoseconds paused{0};
  {
    std::lock_guard lock(mutex_);
    paused = paused_;
  }
  // Two pauses of 200 ms put this clock 400 ms ahead of base_'s. The cast is needed because
  // paused_ is in nanoseconds and the system clock may tick more coarsely.
  return base_.now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(paused);
}

void FaultInjectingFileSystem::pause(std::chrono::milliseconds duration) {
  std::function<void(std::chrono::milliseconds)> action;
  {
    std::lock_guard lock(mutex_);
    action = on_pause_;
  }
  // Runs before paused_ grows, so now() called inside the action still gives the time at which the
  // pause began.
  if (action) action(duration);
  // Locked afresh because the action had to run unlocked. Adding to paused_ instead of assigning
  // keeps pauses made by several threads at once.
  std::lock_guard lock(mutex_);
  paused_ += duration;
}

}  // namespace tarnwick::core::storage
