// Expected<T, E>: a value of type T, or the error E that says why there is
// none. One template for every value-or-error of the code base, so that they
// all answer to the same members:
//
//   Result<T>     = Expected<T, AppError>         (core/error/result.h)
//   Checked<T>    = Expected<T, Diagnostic>       (core/error/checked.h)
//   JsonRead<T>   = Expected<T, JsonReadError>    (support/json_reader.h)
//
// Expected<void, E> is "fine, or this error". diagnostic() is error() under
// the name the readers of texts give their findings. Callers look at ok()
// before they take the value or the error: taking the one that is not there
// is the caller's fault (std::bad_variant_access, or undefined for the
// error of a fine Expected<void, E>).
#ifndef TARNWICK_SUPPORT_EXPECTED_H_
#define TARNWICK_SUPPORT_EXPECTED_H_

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarnwick::support {

template <typename T, typename E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  template <typename U = T,
            typename = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, E> &&
                                        !std::is_same_v<std::decay_t<U>, Expected>>>
  Expected(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}          // NOLINT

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

  template <typename U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  const E& error() const& { return std::get<1>(state_); }
  E& error() & { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }
  const E& diagnostic() const& { return error(); }
  E& diagnostic() & { return error(); }
  E&& diagnostic() && { return std::move(*this).error(); }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  Expected(E error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const {}

  const E& error() const& { return *error_; }
  E& error() & { return *error_; }
  E&& error() && { return *std::move(error_); }
  const E& diagnostic() const& { return error(); }
  E& diagnostic() & { return error(); }
  E&& diagnostic() && { return std::move(*this).error(); }

 private:
  std::optional<E> error_;
};

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_EXPECTED_H_
