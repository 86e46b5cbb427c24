// GoogleTest matchers for Result<T> and AppError, and for Checked<T> and
// Diagnostic: tests check which error or finding came back, never only that
// something failed.
//
//   EXPECT_THAT(read(path), IsOk());
//   EXPECT_THAT(read(path), HasCode(ErrorCode::kConflict));
//   EXPECT_THAT(error, HasContext("ticketKey", "TW-1a"));
//   EXPECT_THAT(parse(text), HasDiagnostic(ErrorCode::kParseFailed, "…", 2));
//   EXPECT_THAT(check(value), HasDiagnostic(ErrorCode::kParseFailed, "…", std::nullopt));
//   EXPECT_THAT(check(value), HasDiagnostic(ErrorCode::kParseFailed, HasSubstr("…"), std::nullopt));
#ifndef TARNWICK_TESTING_MATCHERS_H_
#define TARNWICK_TESTING_MATCHERS_H_

#include <gmock/gmock.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/checked.h"
#include "core/error/error.h"
#include "core/error/result.h"

namespace tarnwick::testing {

inline const AppError* error_of(const AppError& error) { return &error; }
template <typename T>
const AppError* error_of(const Result<T>& result) {
  return result.ok() ? nullptr : &result.error();
}

MATCHER(IsOk, "is ok") {
  const AppError* error = error_of(arg);
  if (error != nullptr) *result_listener << "error: " << error->debug();
  return error == nullptr;
}

MATCHER_P(HasCode, code, "has error code " + std::string(core::error::to_string(code))) {
  const AppError* error = error_of(arg);
  if (error == nullptr) {
    *result_listener << "is ok";
    return false;
  }
  *result_listener << "error: " << error->debug();
  return error->code() == code;
}

MATCHER_P2(HasContext, key, value, "has context " + std::string(key) + " = " + std::string(value)) {
  const AppError* error = error_of(arg);
  if (error == nullptr) {
    *result_listener << "is ok";
    return false;
  }
  *result_listener << "error: " << error->debug();
  const std::string* found = error->context_value(key);
  return found != nullptr && *found == value;
}

MATCHER_P(HasMessage, message, "has message " + std::string(message)) {
  const AppError* error = error_of(arg);
  if (error == nullptr) {
    *result_listener << "is ok";
    return false;
  }
  *result_listener << "error: " << error->debug();
  return error->message() == message;
}

inline const core::error::Diagnostic* diagnostic_of(const core::error::Diagnostic& diagnostic) { return &diagnostic; }
template <typename T>
const core::error::Diagnostic* diagnostic_of(const core::error::Checked<T>& checked) {
  return checked.ok() ? nullptr : &checked.diagnostic();
}

// "{code}: message {what the message matcher wants} (line {line})", the
// line left out when absent.
inline std::string describe_diagnostic(core::error::ErrorCode code,
                                       const ::testing::Matcher<const std::string&>& message,
                                       std::optional<uint32_t> line) {
  std::string text = std::string(core::error::to_string(code)) + ": message " +
                     ::testing::DescribeMatcher<const std::string&>(message);
  if (line) text += " (line " + std::to_string(*line) + ")";
  return text;
}

// The finding has exactly this code and line (std::nullopt: none), and a
// message that `message` matches: the exact text, or a string matcher
// (HasSubstr, StartsWith, ...).
MATCHER_P3(HasDiagnostic, code, message, line,
           "has diagnostic " + describe_diagnostic(code, ::testing::SafeMatcherCast<const std::string&>(message),
                                                   std::optional<uint32_t>(line))) {
  const core::error::Diagnostic* found = diagnostic_of(arg);
  if (found == nullptr) {
    *result_listener << "is ok";
    return false;
  }
  *result_listener << "diagnostic: " << core::error::to_string(found->code) << ": " << found->display();
  return found->code == code && found->line == std::optional<uint32_t>(line) &&
         ::testing::SafeMatcherCast<const std::string&>(message).Matches(found->message);
}

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_MATCHERS_H_
