// Checked<T>: a value, or the Diagnostic that says why a text did not read.
//
// Parsers and value checks report findings about a file as a Diagnostic
// (code, message, optional line), not as an AppError: the caller that has to
// fail decides whether and how to convert it. Checked<void> is "fine, or this
// finding". The YAML reader (yaml::ReadResult) and the ticket and project
// checks both answer with this one type. The members are
// those of support::Expected (support/expected.h); diagnostic() is its
// error().
#ifndef TARNWICK_CORE_ERROR_CHECKED_H_
#define TARNWICK_CORE_ERROR_CHECKED_H_

#include "core/error/error.h"
#include "support/expected.h"

namespace tarnwick::core::error {

template <typename T>
using Checked = support::Expected<T, Diagnostic>;

}  // namespace tarnwick::core::error

#endif  // TARNWICK_CORE_ERROR_CHECKED_H_
