// Result<T>: a value or an AppError. Every fallible operation returns one;
// exceptions never cross a module boundary.
#ifndef TARNWICK_CORE_ERROR_RESULT_H_
#define TARNWICK_CORE_ERROR_RESULT_H_

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error/error.h"

namespace tarnwick {

template <typename T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  template <typename U = T,
            typename = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, AppError> &&
                                        !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT
  Result(AppError error) : state_(std::in_place_index<1>, std::move(error)) {}   // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const AppError& error() const& { return std::get<1>(state_); }
  AppError& error() & { return std::get<1>(state_); }
  AppError&& error() && { return std::get<1>(std::move(state_)); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, AppError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const {}

  const AppError& error() const& { return *error_; }
  AppError& error() & { return *error_; }
  AppError&& error() && { return *std::move(error_); }

 private:
  std::optional<AppError> error_;
};

using Status = Result<void>;

inline Status ok_status() { return {}; }

}  // namespace tarnwick

#define TW_CONCAT_INNER_(a, b) a##b
#define TW_CONCAT_(a, b) TW_CONCAT_INNER_(a, b)

// Returns the error of `expr` (a Result) from the enclosing function.
#define TW_RETURN_IF_ERROR(expr)                                \
  do {                                                          \
    auto tw_result_ = (expr);                                   \
    if (!tw_result_.ok()) return std::move(tw_result_).error(); \
  } while (false)

// `lhs = value of expr`, or returns its error. lhs may declare a variable:
//   TW_ASSIGN_OR_RETURN(auto text, read_file(path));
#define TW_ASSIGN_OR_RETURN(lhs, expr) TW_ASSIGN_OR_RETURN_IMPL_(TW_CONCAT_(tw_result_, __LINE__), lhs, expr)
#define TW_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                              \
  if (!tmp.ok()) return std::move(tmp).error();   \
  lhs = std::move(tmp).value()

#endif  // TARNWICK_CORE_ERROR_RESULT_H_
