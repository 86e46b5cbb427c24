/*
 * Answers an attachment request with a status, headers and a body. serve looks the file up among
 * the registered attachments, refuses types other than image and video, opens it and lets
 * choose_range pick the part to send. A whole file goes out as 200, a part as 206, a range that
 * cannot be met as 416, and a failed open, seek or read becomes 500 through unreadable. The body
 * is read into memory in full before the answer is returned.
 */
#include "core/attachment_scheme/serve.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "core/attachment_scheme/byte_range.h"
#include "core/attachments/held_file.h"
#include "core/attachments/registered_attachment.h"
#include "core/error/error.h"

namespace tarnwick::core::attachment_scheme {
namespace {

Served unreadable(const AttachmentRequest& request, std::string_view cause) {
  std::string text = request.file;
  text += " could not be read: ";
  text.append(cause);
  return plain(500, text);
}

Served unreadable(const AttachmentRequest& request, const std::error_code& error) {
  return unreadable(request, core::error::system_error_text(error));
}

Served with_bytes(uint16_t status, std::string_view media_type, std::string body) {
  Served served;
  served.headers = common_headers(media_type);
  // Counted from the bytes in hand and not from the file's earlier size, so it matches the body
  // even if the file has changed. It has to come before the move below, which leaves the string's
  // content unspecified.
  served.headers.emplace_back("Content-Length", std::to_string(body.size()));
  served.body = std::move(body);
  served.status = status;
  return served;
}

}  // namespace

Served serve(const std::filesystem::path& root, std::optional<std::string_view> project_key,
             const AttachmentRequest& request, std::optional<std::string_view> range) {
  Result<attachments::RegisteredAttachment> found =
      attachments::registered_attachment(root, project_key, request.ticket_key, request.file);
  if (!found.ok()) return plain(status_for(found.error().code()), found.error().message());
  const std::string& media_type = found->attachment.media_type;
  if (!media_type.starts_with("image/") && !media_type.starts_with("video/")) {
    return plain(415, request.file + " is not an image or a video");
  }

  // The lookup checked the path; the file may have changed since, so it is
  // judged again from the open descriptor.
  std::error_code error;
  attachments::HeldFile file = attachments::open_held(found->path, error);
  if (error) return unreadable(request, error);
  // Taken once, so the range chosen and the total in Content-Range speak of the same size.
  const uint64_t size = file.size();

  const RangeChoice choice = choose_range(range, size);
  if (std::holds_alternative<Unsatisfiable>(choice)) {
    Served served;
    served.headers = {{"Content-Range", "bytes */" + std::to_string(size)}, {"Accept-Ranges", "bytes"}};
    served.status = 416;
    return served;
  }
  std::string bytes;
  if (std::holds_alternative<WholeFile>(choice)) {
    if ((error = file.read_up_to(std::numeric_limits<size_t>::max(), bytes))) return unreadable(request, error);
    return with_bytes(200, media_type, std::move(bytes));
  }

  const ByteRange part = std::get<ByteRange>(choice);
  // The read below continues from the position set here.
  if (::lseek(file.fd(), static_cast<off_t>(part.start), SEEK_SET) < 0) {
    return unreadable(request, std::error_code(errno, std::system_category()));
  }
  // Both ends are inclusive, hence the added one: 0 to 99 is 100 bytes.
  const uint64_t count = part.end - part.start + 1;
  if ((error = file.read_up_to(static_cast<size_t>(count), bytes))) return unreadable(request, error);
  // The file shrank since it was opened: the promised bytes are not there.
  if (bytes.size() != count) return unreadable(request, "the file ended before the requested range");
  Served served = with_bytes(206, media_type, std::move(bytes));
  served.headers.emplace_back("Content-Range", "bytes " + std::to_string(part.start) + "-" + std::to_string(part.end) +
                                                   "/" + std::to_string(size));
  return served;
}

}  // namespace tarnwick::core::attachment_scheme
