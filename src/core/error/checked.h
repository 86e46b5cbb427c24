// Checked<T>: a value, or the Diagnostic that says why a text did not read.
//
// Parsers and value checks report findings about a file as a Diagnostic
// (code, message, optional line), not as an AppError: the caller that has to
// fail decides whether and how to convert it. Checked<void> is "fine, or this
// finding". The YAML reader (yaml::ReadResult) and the ticket and project
// checks (ticket::Checked) both answer with this one type.
#ifndef TARNWICK_CORE_ERROR_CHECKED_H_
#define TARNWICK_CORE_ERROR_CHECKED_H_

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error/error.h"

namespace tarnwick::core::error {

template <typename T>
class [[nodiscard]] Checked {
 public:
  template <typename U = T, typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                        !std::is_same_v<std::decay_t<U>, Diagnostic> &&
                                                        !std::is_same_v<std::decay_t<U>, Checked>>>
  Checked(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}             // NOLINT
  Checked(Diagnostic diagnostic) : state_(std::in_place_index<1>, std::move(diagnostic)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Diagnostic& diagnostic() const& { return std::get<1>(state_); }
  Diagnostic& diagnostic() & { return std::get<1>(state_); }
  Diagnostic&& diagnostic() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Diagnostic> state_;
};

template <>
class [[nodiscard]] Checked<void> {
 public:
  Checked() = default;
  Checked(Diagnostic diagnostic) : diagnostic_(std::move(diagnostic)) {}  // NOLINT

  bool ok() const { return !diagnostic_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Diagnostic& diagnostic() const& { return *diagnostic_; }
  Diagnostic& diagnostic() & { return *diagnostic_; }
  Diagnostic&& diagnostic() && { return *std::move(diagnostic_); }

 private:
  std::optional<Diagnostic> diagnostic_;
};

}  // namespace tarnwick::core::error

#endif  // TARNWICK_CORE_ERROR_CHECKED_H_
