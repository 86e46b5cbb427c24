#include "core/storage/still_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/storage/target_path.h"

namespace tarnwick::core::storage {
namespace {

class BeingWrittenCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarnwick.still"; }
  std::string message(int) const override { return "the file was still being written"; }
};

int64_t nanoseconds_of(std::chrono::system_clock::time_point instant) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
}

}  // namespace

std::chrono::milliseconds time_until_still(const FileRead& read, std::chrono::system_clock::time_point now) {
  const FileStamp& last = read.finished;
  const bool moved_while_read = read.opened != last || read.bytes.size() != last.length;
  // Changed after its folder last did, or well after it was made: a file
  // renamed into place does neither. The second still tells when the two
  // times fall within one tick of a coarse clock. In a folder that keeps
  // changing (other writers' temporary files come and go) the first says
  // nothing, and a file put in place a moment ago fails the second; then a
  // last change that was a write to its bytes, more than a tick after the
  // file was made, tells it: a rename would have moved the change time past
  // that write.
  const auto made_to_written = std::chrono::nanoseconds(last.modified_ns - read.born_ns);
  const bool written_in_place =
      last.length == 0 || last.modified_ns > read.folder_modified_ns ||
      (read.born_ns != 0 && made_to_written > kStillFor) ||
      (read.born_ns != 0 && read.changed_ns == last.modified_ns && made_to_written > kClockTick);
  if (!moved_while_read && !written_in_place) return std::chrono::milliseconds(0);
  const auto age = std::chrono::nanoseconds(nanoseconds_of(now) - last.modified_ns);
  // A time ahead of the clock (a file copied from a machine whose clock runs
  // ahead) says nothing of a write going on here.
  if (age.count() < 0 && !moved_while_read) return std::chrono::milliseconds(0);
  if (age >= kStillFor) {
    return moved_while_read ? std::chrono::milliseconds(1) : std::chrono::milliseconds(0);
  }
  const auto rest =
      std::chrono::ceil<std::chrono::milliseconds>(kStillFor - std::max(age, std::chrono::nanoseconds(0)));
  return std::max(rest, std::chrono::milliseconds(1));
}

std::error_code being_written_code() {
  static const BeingWrittenCategory category;
  return {1, category};
}

std::error_code read_still_file_in(FileSystem& fs, int folder, const std::filesystem::path& folder_path,
                                   std::string_view name, FinalLink final_link, std::string* bytes) {
  const auto started = fs.now();
  for (;;) {
    FileRead read;
    if (const std::error_code error = fs.read_file_in(folder, folder_path, name, final_link, &read)) return error;
    const auto now = fs.now();
    const std::chrono::milliseconds wait = time_until_still(read, now);
    if (wait.count() == 0) {
      *bytes = std::move(read.bytes);
      return {};
    }
    if (now + wait - started > kStillPatience) return being_written_code();
    fs.pause(wait);
  }
}

std::error_code read_still_file(FileSystem& fs, const std::filesystem::path& path, FinalLink final_link,
                                std::string* bytes) {
  const std::optional<std::filesystem::path> parent = parent_folder_of(path);
  const std::optional<std::string> name = last_component_of(path);
  if (!parent || !name) return std::make_error_code(std::errc::is_a_directory);
  int folder = -1;
  if (const std::error_code error = fs.open_folder(*parent, &folder)) return error;
  const FolderHandle handle(fs, folder);
  return read_still_file_in(fs, handle.fd(), *parent, *name, final_link, bytes);
}

AppError being_written_error(const std::filesystem::path& path) {
  return AppError::conflict(write_name_of(path) + " was being written; try again")
      .with_context("path", display_path(path));
}

AppError still_read_error(std::string_view action, const std::filesystem::path& path, const std::error_code& error) {
  if (error == being_written_code()) return being_written_error(path);
  return AppError::io_reading(action, path, error);
}

}  // namespace tarnwick::core::storage
