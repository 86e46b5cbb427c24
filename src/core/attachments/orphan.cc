#include "core/attachments/orphan.h"

#include <system_error>

#include "core/attachments/attachment_paths.h"
#include "core/attachments/held_file.h"
#include "core/attachments/media_type.h"

namespace tarnwick::core::attachments {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a lead byte announces and the range its first continuation
// byte must fall in (narrower after E0, ED, F0 and F4, which rule out
// overlong forms, surrogates and values above U+10FFFF). 0: not a lead byte
// of a multi-byte character.
struct Lead {
  size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};

Lead lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

}  // namespace

size_t incomplete_utf8_tail(std::string_view bytes) {
  // A character is at most four bytes, so its lead is among the last three.
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const size_t start = bytes.size() - back;
    const auto byte = static_cast<unsigned char>(bytes[start]);
    if (is_continuation(byte)) continue;
    const Lead lead = lead_of(byte);
    if (lead.length <= back) return 0;  // complete, ASCII, or not a lead byte
    if (back >= 2) {
      const auto second = static_cast<unsigned char>(bytes[start + 1]);
      if (second < lead.second_low || second > lead.second_high) return 0;
    }
    return back;
  }
  return 0;
}

model::OrphanAttachment describe_orphan(const std::filesystem::path& ticket_file, std::string_view relative_path) {
  model::OrphanAttachment stray{std::string(relative_path), 0, std::nullopt};
  const Result<std::filesystem::path> path = existing_attachment(ticket_file, relative_path);
  if (!path.ok()) return stray;
  std::error_code error;
  HeldFile file = open_held(*path, error);
  if (error) return stray;
  std::string bytes;
  if (file.read_up_to(kStrayJudgingWindow, bytes)) return stray;
  // A window that ends inside a character would make good text look binary.
  if (bytes.size() < file.size()) bytes.resize(bytes.size() - incomplete_utf8_tail(bytes));

  const size_t slash = relative_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
  const std::optional<std::string_view> type = media_type(bytes, name);
  stray.size = file.size();
  if (type) stray.media_type = std::string(*type);
  return stray;
}

}  // namespace tarnwick::core::attachments
