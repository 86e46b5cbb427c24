// Why an administrator script did not run to success: the user dismissed
// the prompt, the system did not grant the rights, or the prompt or the
// script failed. Callers turn it into their own AppError.
#ifndef TARNWICK_PRIVILEGED_PROMPT_ERROR_H_
#define TARNWICK_PRIVILEGED_PROMPT_ERROR_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace tarnwick::privileged {

class PromptError {
 public:
  enum class Kind { kCancelled, kRefused, kFailed };

  static PromptError cancelled() { return PromptError(Kind::kCancelled, std::nullopt, ""); }
  static PromptError refused() { return PromptError(Kind::kRefused, std::nullopt, ""); }
  // `code` is the script's exit status when it is known.
  static PromptError failed(std::optional<int32_t> code, std::string reason) {
    return PromptError(Kind::kFailed, code, std::move(reason));
  }

  Kind kind() const { return kind_; }
  // Only a Failed error has a code or a reason.
  std::optional<int32_t> code() const { return code_; }
  const std::string& reason() const { return reason_; }

  // "the administrator prompt was cancelled"; "macOS did not authorize an
  // administrator"; for Failed the reason without surrounding white space,
  // else "the script exited {code}", else "the prompt failed".
  std::string text() const;
  // Cancelled, Refused, or Failed { code: Some(3), reason: "..." }.
  std::string debug() const;

  friend bool operator==(const PromptError&, const PromptError&) = default;

 private:
  PromptError(Kind kind, std::optional<int32_t> code, std::string reason)
      : kind_(kind), code_(code), reason_(std::move(reason)) {}

  Kind kind_;
  std::optional<int32_t> code_;
  std::string reason_;
};

std::ostream& operator<<(std::ostream& os, const PromptError& error);

}  // namespace tarnwick::privileged

#endif  // TARNWICK_PRIVILEGED_PROMPT_ERROR_H_
