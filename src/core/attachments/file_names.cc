#include "core/attachments/file_names.h"

#include "core/ticket/records.h"
#include "support/ascii.h"
#include "support/utf8.h"

namespace tarnwick::core::attachments {
namespace {

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = support::ascii_lower(c);
  return out;
}

std::string_view trim_dashes_and_dots(std::string_view text) {
  while (!text.empty() && (text.front() == '-' || text.front() == '.')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '-' || text.back() == '.')) text.remove_suffix(1);
  return text;
}

// Keeps ASCII letters (lowered), digits, "_" and "."; every run of other
// characters, "-" included, becomes one "-". The input is valid UTF-8, so a
// non-ASCII character is one lead byte and its continuation bytes, each of
// them non-ASCII and folded into the same run.
std::string clean(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (keep) {
      out.push_back(support::ascii_lower(c));
    } else if (out.empty() || out.back() != '-') {
      out.push_back('-');
    }
  }
  return std::string(trim_dashes_and_dots(out));
}

constexpr std::string_view kOpensByName[] = {
    "png", "jpg",      "jpeg", "gif", "tif",  "tiff", "webp", "avif", "heic",  "heif", "mp4",
    "m4v", "mov",      "webm", "mkv", "avi",  "ogv",  "3gp",  "3g2",  "txt",   "text", "log",
    "md",  "markdown", "csv",  "tsv", "json", "yaml", "yml",  "diff", "patch", "toml", "ini",
};

}  // namespace

std::string display_name(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  const std::string text = support::to_utf8_lossy(name);
  std::string kept;
  kept.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const std::optional<char32_t> c = support::decode_at(text, pos);
    if (!c) {  // Cannot happen after the lossy conversion; keep the byte rather than loop.
      kept.push_back(text[pos++]);
      continue;
    }
    if (!support::is_control(*c)) kept.append(text, start, pos - start);
  }
  const std::string_view trimmed = support::trim(kept);
  return trimmed.empty() ? std::string("file") : std::string(trimmed);
}

std::string sanitized_name(std::string_view name) {
  const std::string shown = display_name(name);
  std::string_view stem = shown;
  std::string_view extension;
  bool has_extension = false;
  const size_t dot = shown.rfind('.');
  if (dot != std::string::npos) {
    const std::string_view before = std::string_view(shown).substr(0, dot);
    // ".profile" or "..x" have no extension: the stem would be only dots.
    if (before.find_first_not_of('.') != std::string_view::npos) {
      stem = before;
      extension = std::string_view(shown).substr(dot + 1);
      has_extension = true;
    }
  }
  std::string result = clean(stem);
  if (result.size() > kMaxStoredStemBytes) {
    result = std::string(trim_dashes_and_dots(std::string_view(result).substr(0, kMaxStoredStemBytes)));
    // Cutting can only expose "-" or "." at the end; the start was trimmed.
  }
  if (result.empty()) result = "file";
  if (has_extension) {
    const std::string cleaned = clean(extension);
    if (!cleaned.empty()) result += "." + cleaned;
  }
  return result;
}

std::string markdown_link(const ticket::Attachment& attachment) {
  return "[" + ticket::link_text(attachment.name) + "](" + ticket::link_destination("./" + attachment.file) + ")";
}

bool opens_by_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = ascii_lowered(name.substr(dot + 1));
  for (std::string_view known : kOpensByName) {
    if (extension == known) return true;
  }
  return false;
}

Result<std::filesystem::path> openable(const std::filesystem::path& path, std::string_view name_to_check,
                                       std::string_view name_to_show) {
  if (opens_by_name(name_to_check)) return path;
  return AppError::unsupported_media_type(
             std::string(name_to_show) +
             " isn\u2019t opened from Tarnwick, because macOS might run a file with that name rather than show it. "
             "Use Show in Finder instead.")
      .with_context("file", std::string(name_to_check));
}

}  // namespace tarnwick::core::attachments
