// The one error type of the system, its code vocabulary and the finding a
// parser reports about a file that does not read as its format requires.
//
// AppError is a plain value: it owns its message and context and is moved
// from layer to layer. Nothing here does I/O, keeps state or starts threads.
#ifndef TARNWICK_CORE_ERROR_ERROR_H_
#define TARNWICK_CORE_ERROR_ERROR_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace tarnwick::core::error {

// Declaration order is part of the contract.
enum class ErrorCode {
  kCancelled,
  kInvalidProject,
  kProjectUnavailable,
  kTicketNotFound,
  kParseFailed,
  kUnsupportedVersion,
  kConflict,
  kPermissionDenied,
  kIo,
  kInternal,
  kTooLarge,
  kUnsupportedMediaType,
  kNotFound,
};

// "parse_failed", "ticket_not_found", ...
std::string_view to_string(ErrorCode code);
// "ParseFailed", "TicketNotFound", ...
std::string_view debug_name(ErrorCode code);
std::optional<ErrorCode> parse_error_code(std::string_view text);

// Context entries are kept in ascending byte order of their keys.
using Context = std::map<std::string, std::string>;

class [[nodiscard]] AppError {
 public:
  AppError(ErrorCode code, std::string message, bool recoverable = true);

  // One factory per code; every one of them is recoverable unless stated.
  static AppError cancelled(std::string message) { return {ErrorCode::kCancelled, std::move(message)}; }
  static AppError invalid_project(std::string message) { return {ErrorCode::kInvalidProject, std::move(message)}; }
  static AppError project_unavailable(std::string message) {
    return {ErrorCode::kProjectUnavailable, std::move(message)};
  }
  static AppError ticket_not_found(std::string message) { return {ErrorCode::kTicketNotFound, std::move(message)}; }
  static AppError parse_failed(std::string message) { return {ErrorCode::kParseFailed, std::move(message)}; }
  static AppError conflict(std::string message) { return {ErrorCode::kConflict, std::move(message)}; }
  static AppError permission_denied(std::string message) { return {ErrorCode::kPermissionDenied, std::move(message)}; }
  static AppError internal(std::string message) { return {ErrorCode::kInternal, std::move(message)}; }
  static AppError too_large(std::string message) { return {ErrorCode::kTooLarge, std::move(message)}; }
  static AppError unsupported_media_type(std::string message) {
    return {ErrorCode::kUnsupportedMediaType, std::move(message)};
  }
  static AppError not_found(std::string message) { return {ErrorCode::kNotFound, std::move(message)}; }

  // The error of a failed file operation: "{action} failed for {file name}.
  // {cause}", code permission_denied for EPERM/EACCES else io, with context
  // path, fileName, systemError and, for ENOENT/EPERM/EACCES/ENOSPC, cause.
  static AppError io(std::string_view action, const std::filesystem::path& path, const std::error_code& error);
  // Same, from an errno value.
  static AppError io_errno(std::string_view action, const std::filesystem::path& path, int errno_value);
  // io of a read: there a permission error means the file or a folder on its
  // way may not be read, so it says "The file or the folder it is in cannot
  // be read." with cause unreadable where io says read-only.
  static AppError io_reading(std::string_view action, const std::filesystem::path& path, const std::error_code& error);

  ErrorCode code() const { return code_; }
  const std::string& message() const { return message_; }
  bool recoverable() const { return recoverable_; }
  const Context& context() const { return context_; }
  // The value under key, or nullptr.
  const std::string* context_value(std::string_view key) const;

  // context[key] = value, replacing an earlier value.
  AppError&& with_context(std::string key, std::string value) &&;
  AppError& with_context(std::string key, std::string value) &;
  // context[key] = value only when the key is not present yet.
  AppError&& with_context_if_absent(std::string key, std::string value) &&;
  AppError& with_context_if_absent(std::string key, std::string value) &;

  void set_message(std::string message) { message_ = std::move(message); }
  void set_recoverable(bool recoverable) { recoverable_ = recoverable; }

  // Written directly: code, message, recoverable, context (context left out
  // when empty).
  nlohmann::ordered_json to_json() const;
  // Through a generic value: keys sorted (code, context, message,
  // recoverable). This is the form both programs send and print.
  nlohmann::json to_sorted_json() const;

  // Display text: the message alone.
  const std::string& display() const { return message_; }
  // AppError { code: ParseFailed, message: "...", recoverable: true, context: {...} }
  std::string debug() const;

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  // The one place an errno becomes an AppError: io and io_reading.
  static AppError io_of(std::string_view action, const std::filesystem::path& path, const std::error_code& error,
                        bool reading);

  ErrorCode code_;
  std::string message_;
  bool recoverable_;
  Context context_;
};

std::ostream& operator<<(std::ostream& os, const AppError& error);
std::ostream& operator<<(std::ostream& os, ErrorCode code);

// The system error text: "{strerror} (os error {n})".
std::string system_error_text(int errno_value);
// The text of any error: system_error_text of its number for an
// operating-system error, else the error's own description.
std::string system_error_text(const std::error_code& error);

// A finding about a file that does not read as its format requires.
struct Diagnostic {
  ErrorCode code = ErrorCode::kParseFailed;
  std::string message;
  std::optional<uint32_t> line;

  static Diagnostic parse_failed(std::string message, std::optional<uint32_t> line = std::nullopt) {
    return {ErrorCode::kParseFailed, std::move(message), line};
  }
  // "Frontmatter uses YAML outside the constrained subset: {detail}".
  static Diagnostic subset(std::string detail, uint32_t line);

  // Keeps code and message; recoverable unless unsupported_version; the line
  // goes to context "line".
  AppError to_app_error() const&;
  AppError to_app_error() &&;
  // "{message} (line {line})", or the message alone.
  std::string display() const;
  // {"code", "message", "line"}, line left out when absent.
  nlohmann::ordered_json to_json() const;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

std::ostream& operator<<(std::ostream& os, const Diagnostic& diagnostic);

}  // namespace tarnwick::core::error

namespace tarnwick {
using core::error::AppError;
using core::error::Diagnostic;
using core::error::ErrorCode;
}  // namespace tarnwick

#endif  // TARNWICK_CORE_ERROR_ERROR_H_
