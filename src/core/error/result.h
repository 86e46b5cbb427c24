// Result<T>: a value or an AppError. Every fallible operation returns one;
// exceptions never cross a module boundary. The members are those of
// support::Expected (support/expected.h).
#ifndef TARNWICK_CORE_ERROR_RESULT_H_
#define TARNWICK_CORE_ERROR_RESULT_H_

#include <utility>

#include "core/error/error.h"
#include "support/expected.h"

namespace tarnwick {

template <typename T>
using Result = support::Expected<T, AppError>;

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
