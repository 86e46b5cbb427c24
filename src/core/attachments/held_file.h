// Opening an attachment's file for reading and judging it.
//
// A file is opened without following a symbolic link in its last component
// and without blocking (a named pipe must never stall the caller), and is
// only taken when the open descriptor says it is a regular file. Reads never
// take more than the caller's bound, so a file that grows while it is read
// cannot make a read unbounded.
//
// A HeldFile owns its descriptor and closes it when it goes away; it is used
// by one thread at a time.
#ifndef TARNWICK_CORE_ATTACHMENTS_HELD_FILE_H_
#define TARNWICK_CORE_ATTACHMENTS_HELD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/result.h"
#include "support/unique_fd.h"

namespace tarnwick::core::attachments {

// The error category of "not a regular file": a system error of its own kind
// whose text AppError::io shows like any system text.
const std::error_category& held_file_category();
enum class HeldFileError { kNotRegularFile = 1 };
std::error_code make_error_code(HeldFileError error);

class HeldFile {
 public:
  HeldFile() = default;

  bool is_open() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // The length the file had when it was opened.
  uint64_t size() const { return size_; }

  // Reads from the current position until `limit` bytes were read or the
  // file ends; the bytes read so far are in `out` (replaced) also on error.
  std::error_code read_up_to(size_t limit, std::string& out);

 private:
  friend HeldFile open_held(const std::filesystem::path& path, std::error_code& error);
  void close();

  support::UniqueFd fd_;
  uint64_t size_ = 0;
};

// Opens `path` for reading (a link in the last component fails to open) and
// checks from the open file that it is a regular file. On failure the result
// is not open and `error` says why.
HeldFile open_held(const std::filesystem::path& path, std::error_code& error);

struct JudgedFile {
  std::string_view media_type;  // one of the constants of media_type()
  uint64_t size = 0;            // the bytes read
};

// Opens, size-checks, reads (at most the limit plus one byte) and judges a
// file; the bytes are dropped once judged. `name` is the name the refusals
// show and the text rule judges by. Open and read failures are io errors
// with the action "Reading an attachment".
Result<JudgedFile> read_and_judge(const std::filesystem::path& path, std::string_view name);

}  // namespace tarnwick::core::attachments

template <>
struct std::is_error_code_enum<tarnwick::core::attachments::HeldFileError> : std::true_type {};

#endif  // TARNWICK_CORE_ATTACHMENTS_HELD_FILE_H_
