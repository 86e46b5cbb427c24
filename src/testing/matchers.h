// GoogleTest matchers for Result<T> and AppError: tests check which error
// came back, never only that something failed.
//
//   EXPECT_THAT(read(path), IsOk());
//   EXPECT_THAT(read(path), HasCode(ErrorCode::kConflict));
//   EXPECT_THAT(error, HasContext("ticketKey", "TW-1a"));
#ifndef TARNWICK_TESTING_MATCHERS_H_
#define TARNWICK_TESTING_MATCHERS_H_

#include <gmock/gmock.h>

#include <string>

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

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_MATCHERS_H_
