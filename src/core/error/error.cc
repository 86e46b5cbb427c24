/*
 * Builds error values from codes, failed file operations and parser findings, and writes them out
 * as text or JSON. One table serves the lookups from code to text and back. The io factories all
 * end in io_of, which chooses code, cause and sentence from the errno and then fills the context
 * with the details. A Diagnostic becomes an AppError through to_app_error, its line moving into
 * the context. The JSON and debug forms read the same members and differ in key order and layout.
 */
#include "core/error/error.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::core::error {
namespace {

struct CodeNames {
  ErrorCode code;
  std::string_view text;
  std::string_view debug;
};

// Indexed by the numeric value of ErrorCode, so the rows must follow the enum's declaration order
// with one row per code. kParseFailed, for example, has the value 4 and must stay at kCodes[4]; a
// code added in the middle of the enum needs its row at the same place here.
constexpr CodeNames kCodes[] = {
    {ErrorCode::kCancelled, "cancelled", "Cancelled"},
    {ErrorCode::kInvalidProject, "invalid_project", "InvalidProject"},
    {ErrorCode::kProjectUnavailable, "project_unavailable", "ProjectUnavailable"},
    {ErrorCode::kTicketNotFound, "ticket_not_found", "TicketNotFound"},
    {ErrorCode::kParseFailed, "parse_failed", "ParseFailed"},
    {ErrorCode::kUnsupportedVersion, "unsupported_version", "UnsupportedVersion"},
    {ErrorCode::kConflict, "conflict", "Conflict"},
    {ErrorCode::kPermissionDenied, "permission_denied", "PermissionDenied"},
    {ErrorCode::kIo, "io", "Io"},
    {ErrorCode::kInternal, "internal", "Internal"},
    {ErrorCode::kTooLarge, "too_large", "TooLarge"},
    {ErrorCode::kUnsupportedMediaType, "unsupported_media_type", "UnsupportedMediaType"},
    {ErrorCode::kNotFound, "not_found", "NotFound"},
};

// The file name an io error shows: the last component when there is one and
// it is UTF-8, else the whole path with invalid bytes replaced.
std::string io_file_name(const std::filesystem::path& path) {
  const std::string& whole = path.native();
  std::string_view view = whole;
  // Trailing separators and "." components name the folder before them.
  for (;;) {
    while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
    // Runs again after each removal, because taking off "/." can uncover another separator:
    // "/a/b/./" becomes "/a/b/.", then "/a/b", which gives "b". The size limits keep "/" and "/."
    // from shrinking to nothing.
    if (view.size() > 2 && view.substr(view.size() - 2) == "/.") {
      view.remove_suffix(2);
    } else {
      break;
    }
  }
  const size_t slash = view.rfind('/');
  std::string_view last = slash == std::string_view::npos ? view : view.substr(slash + 1);
  // For "/" the part after the slash is empty, and "." or ".." would tell the reader nothing about
  // which file is meant, so these show the whole path as it was given, before any trimming.
  if (last.empty() || last == "/" || last == ".." || last == "." || !support::is_valid_utf8(last)) {
    return support::to_utf8_lossy(whole);
  }
  return std::string(last);
}

}  // namespace

// Reads the table without a range check: code must be a declared enumerator.
std::string_view to_string(ErrorCode code) { return kCodes[static_cast<int>(code)].text; }

std::string_view debug_name(ErrorCode code) { return kCodes[static_cast<int>(code)].debug; }

// Matches the text column exactly. "conflict" gives kConflict, while the debug name "Conflict"
// gives nullopt.
std::optional<ErrorCode> parse_error_code(std::string_view text) {
  for (const auto& entry : kCodes) {
    if (entry.text == text) return entry.code;
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& os, ErrorCode code) { return os << to_string(code); }

AppError::AppError(ErrorCode code, std::string message, bool recoverable)
    : code_(code), message_(std::move(message)), recoverable_(recoverable) {}

std::string system_error_text(int errno_value) {
  // strerrordesc_np returns null for a number it does not know, hence the fallback text.
  const char* description = strerrordesc_np(errno_value);
  std::string text = description != nullptr ? description : "Unknown error " + std::to_string(errno_value);
  return text + " (os error " + std::to_string(errno_value) + ")";
}

std::string system_error_text(const std::error_code& error) {
  // Codes made from std::errc carry the generic category, and those values are errno numbers too.
  // The number of any other category means something else and must not be shown as an os error.
  const bool os_error = error.category() == std::system_category() || error.category() == std::generic_category();
  return os_error ? system_error_text(error.value()) : error.message();
}

AppError AppError::io_errno(std::string_view action, const std::filesystem::path& path, int errno_value) {
  // The system category is what makes io_of treat the number as an errno.
  return io(action, path, std::error_code(errno_value, std::system_category()));
}

AppError AppError::io(std::string_view action, const std::filesystem::path& path, const std::error_code& error) {
  return io_of(action, path, error, /*reading=*/false);
}

AppError AppError::io_reading(std::string_view action, const std::filesystem::path& path,
                              const std::error_code& error) {
  return io_of(action, path, error, /*reading=*/true);
}

AppError AppError::io_of(std::string_view action, const std::filesystem::path& path, const std::error_code& error,
                         bool reading) {
  const bool os_error = error.category() == std::system_category() || error.category() == std::generic_category();
  // Another category may use the value of ENOENT for something unrelated, so its number is dropped
  // and the error ends in the last branch below.
  const int number = os_error ? error.value() : 0;
  const std::string system_text = system_error_text(error);

  std::string cause_sentence;
  // Stays null for an errno without a branch of its own, and then the context gets no cause key.
  // EROFS is such a case: code io, with the system text as its sentence.
  const char* cause = nullptr;
  ErrorCode code = ErrorCode::kIo;
  if (os_error && number == ENOENT) {
    cause_sentence = "It is no longer where Tarnwick expected to find it.";
    cause = "missing";
  } else if (os_error && (number == EPERM || number == EACCES)) {
    cause_sentence =
        reading ? "The file or the folder it is in cannot be read." : "The file or the folder it is in is read-only.";
    cause = reading ? "unreadable" : "readOnly";
    code = ErrorCode::kPermissionDenied;
  } else if (os_error && number == ENOSPC) {
    cause_sentence = "The volume it is on has no space left.";
    cause = "noSpace";
  } else {
    cause_sentence = system_text + ".";
  }

  const std::string file_name = io_file_name(path);
  AppError result(code, std::string(action) + " failed for " + file_name + ". " + cause_sentence, true);
  // JSON strings must be UTF-8, and nlohmann's dump throws on invalid bytes by default, so the
  // path is stored with such bytes replaced. It may therefore differ from the path on disk.
  result.context_["path"] = support::to_utf8_lossy(path.native());
  result.context_["fileName"] = file_name;
  result.context_["systemError"] = system_text;
  if (cause != nullptr) result.context_["cause"] = cause;
  return result;
}

const std::string* AppError::context_value(std::string_view key) const {
  // Context uses the default comparator, which looks up by std::string only, so the view is
  // copied. The returned pointer refers into the map and must not outlive this error.
  auto it = context_.find(std::string(key));
  return it == context_.end() ? nullptr : &it->second;
}

AppError& AppError::with_context(std::string key, std::string value) & {
  context_.insert_or_assign(std::move(key), std::move(value));
  return *this;
}

// Returns a reference to the same object, not a new one, so a chain on a temporary has to be used
// or moved into a variable within the same expression.
AppError&& AppError::with_context(std::string key, std::string value) && {
  context_.insert_or_assign(std::move(key), std::move(value));
  return std::move(*this);
}

AppError& AppError::with_context_if_absent(std::string key, std::string value) & {
  // try_emplace leaves an existing entry alone, so an inner layer's value survives when an outer
  // layer adds its own.
  context_.try_emplace(std::move(key), std::move(value));
  return *this;
}

AppError&& AppError::with_context_if_absent(std::string key, std::string value) && {
  context_.try_emplace(std::move(key), std::move(value));
  return std::move(*this);
}

nlohmann::ordered_json AppError::to_json() const {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the
  // output.
  nlohmann::ordered_json out;
  out["code"] = to_string(code_);
  out["message"] = message_;
  out["recoverable"] = recoverable_;
  if (!context_.empty()) {
    nlohmann::ordered_json context = nlohmann::ordered_json::object();
    for (const auto& [key, value] : context_) context[key] = value;
    out["context"] = std::move(context);
  }
  return out;
}

nlohmann::json AppError::to_sorted_json() const {
  // nlohmann::json sorts its keys, so context comes out before message although it is assigned
  // last.
  nlohmann::json out;
  out["code"] = to_string(code_);
  out["message"] = message_;
  out["recoverable"] = recoverable_;
  if (!context_.empty()) {
    nlohmann::json context = nlohmann::json::object();
    for (const auto& [key, value] : context_) context[key] = value;
    out["context"] = std::move(context);
  }
  return out;
}

std::string AppError::debug() const {
  std::string out = "AppError { code: ";
  out += debug_name(code_);
  out += ", message: " + support::debug_quoted(message_);
  out += ", recoverable: ";
  out += recoverable_ ? "true" : "false";
  out += ", context: {";
  bool first = true;
  for (const auto& [key, value] : context_) {
    out += first ? "" : ", ";
    first = false;
    out += support::debug_quoted(key) + ": " + support::debug_quoted(value);
  }
  out += "} }";
  return out;
}

std::ostream& operator<<(std::ostream& os, const AppError& error) { return os << error.debug(); }

Diagnostic Diagnostic::subset(std::string detail, uint32_t line) {
  return {ErrorCode::kParseFailed, "Frontmatter uses YAML outside the constrained subset: " + detail, line};
}

// Converts a copy, which leaves this finding's message intact for later use.
AppError Diagnostic::to_app_error() const& { return Diagnostic(*this).to_app_error(); }

AppError Diagnostic::to_app_error() && {
  // Only the message is moved from; code and line are still readable afterwards.
  AppError error(code, std::move(message), code != ErrorCode::kUnsupportedVersion);
  if (line) error.with_context("line", std::to_string(*line));
  return error;
}

std::string Diagnostic::display() const {
  if (!line) return message;
  return message + " (line " + std::to_string(*line) + ")";
}

nlohmann::ordered_json Diagnostic::to_json() const {
  nlohmann::ordered_json out;
  out["code"] = to_string(code);
  out["message"] = message;
  if (line) out["line"] = *line;
  return out;
}

std::ostream& operator<<(std::ostream& os, const Diagnostic& diagnostic) {
  os << "Diagnostic { code: " << debug_name(diagnostic.code)
     << ", message: " << support::debug_quoted(diagnostic.message) << ", line: ";
  if (diagnostic.line) {
    os << *diagnostic.line;
  } else {
    os << "None";
  }
  return os << " }";
}

}  // namespace tarnwick::core::error
