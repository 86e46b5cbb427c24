// The steps of a bundle replacement and the errors each step fails with.
//
// A failed step is an AppError: code io (permission_denied for a refused
// permission or administrator prompt), recoverable, whose message is the
// error's own text (the system's text for a system error, e.g. "No space
// left on device (os error 28)"), with context `step` naming the step and,
// for a system error, `errno` naming the error (ENOSPC) and `path` naming
// what it was about.
#ifndef TARNWICK_BUNDLE_REPLACE_STEP_H_
#define TARNWICK_BUNDLE_REPLACE_STEP_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/error.h"

namespace tarnwick::bundle_replace {

enum class Step { kStage, kUnpack, kCheck, kSwap, kFallback, kPrivileged };

// "Stage", "Unpack", "Check", "Swap", "Fallback", "Privileged".
std::string_view to_string(Step step);

// The step an error of this module names; none for any other error.
std::optional<Step> step_of(const AppError& error);

// An error of a kind with a message (an archive that may not be unpacked, a
// bundle path that is not one).
AppError step_error(Step step, std::string message);
// A system error, with its errno by name and the path it concerns.
AppError step_system_error(Step step, const std::error_code& error, const std::filesystem::path& path);
AppError step_errno(Step step, int errno_value, const std::filesystem::path& path);

// "EACCES", "ENOSPC" ...; the number as text when the system has no name.
std::string errno_name(int errno_value);

// Paths in messages: their bytes as UTF-8, invalid bytes replaced.
std::string shown(std::string_view path_bytes);

}  // namespace tarnwick::bundle_replace

#endif  // TARNWICK_BUNDLE_REPLACE_STEP_H_
