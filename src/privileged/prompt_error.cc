/*
 * Words a PromptError in two ways: text() gives a message for a person, while debug(), which the
 * stream operator prints, shows the kind and, for a failure, the code and reason as stored.
 */
#include "privileged/prompt_error.h"

#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::privileged {

std::string PromptError::text() const {
  switch (kind_) {
    case Kind::kCancelled:
      return "the administrator prompt was cancelled";
    case Kind::kRefused:
      return "macOS did not authorize an administrator";
    case Kind::kFailed:
      break;
  }
  // The reason wins over the code: with code 3, "mv: cannot move" is returned alone, while a
  // reason of only spaces gives "the script exited 3".
  const std::string_view reason = support::trim(reason_);
  if (!reason.empty()) return std::string(reason);
  if (code_) return "the script exited " + std::to_string(*code_);
  return "the prompt failed";
}

std::string PromptError::debug() const {
  switch (kind_) {
    case Kind::kCancelled:
      return "Cancelled";
    case Kind::kRefused:
      return "Refused";
    case Kind::kFailed:
      break;
  }
  const std::string code = code_ ? "Some(" + std::to_string(*code_) + ")" : "None";
  return "Failed { code: " + code + ", reason: " + support::debug_quoted(reason_) + " }";
}

std::ostream& operator<<(std::ostream& os, const PromptError& error) { return os << error.debug(); }

}  // namespace tarnwick::privileged
