#include "core/attachments/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/attachments/limits.h"
#include "core/attachments/media_type.h"

namespace tarnwick::core::attachments {
namespace {

class HeldFileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "held_file"; }
  std::string message(int value) const override {
    return value == static_cast<int>(HeldFileError::kNotRegularFile) ? "not a regular file" : "unknown error";
  }
};

constexpr std::string_view kReadingAction = "Reading an attachment";

}  // namespace

const std::error_category& held_file_category() {
  static const HeldFileCategory category;
  return category;
}

std::error_code make_error_code(HeldFileError error) { return {static_cast<int>(error), held_file_category()}; }

void HeldFile::close() {
  fd_.reset();  // A read-only descriptor has nothing to flush; its close error says nothing.
}

std::error_code HeldFile::read_up_to(size_t limit, std::string& out) {
  out.clear();
  if (!fd_.valid()) return std::make_error_code(std::errc::bad_file_descriptor);
  // Sized by the length the file had when opened; a file that grew since
  // is still read only up to the limit.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(size_, limit)));
  char chunk[64 * 1024];
  while (out.size() < limit) {
    const size_t want = std::min(sizeof chunk, limit - out.size());
    const ssize_t got = ::read(fd_.get(), chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    if (got == 0) break;
    out.append(chunk, static_cast<size_t>(got));
  }
  return {};
}

HeldFile open_held(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  HeldFile file;
  // O_NONBLOCK: opening a named pipe must not wait for a writer. It changes
  // nothing for the regular files that are the only ones read.
  do {
    file.fd_.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  } while (!file.fd_.valid() && errno == EINTR);
  if (!file.fd_.valid()) {
    error.assign(errno, std::system_category());
    return file;
  }
  struct stat info {};
  if (::fstat(file.fd_.get(), &info) != 0) {
    error.assign(errno, std::system_category());
    file.close();
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    error = HeldFileError::kNotRegularFile;
    file.close();
    return file;
  }
  file.size_ = static_cast<uint64_t>(info.st_size);
  return file;
}

Result<JudgedFile> read_and_judge(const std::filesystem::path& path, std::string_view name) {
  std::error_code error;
  HeldFile file = open_held(path, error);
  if (error) return AppError::io(kReadingAction, path, error);
  if (file.size() > kMaxAttachmentBytes) return too_large(name, file.size());
  std::string bytes;
  error = file.read_up_to(kMaxAttachmentBytes + 1, bytes);
  if (error) return AppError::io(kReadingAction, path, error);
  if (bytes.size() > kMaxAttachmentBytes) return too_large(name, bytes.size());
  const std::optional<std::string_view> type = media_type(bytes, name);
  if (!type) return unsupported(name);
  return JudgedFile{*type, bytes.size()};
}

}  // namespace tarnwick::core::attachments
