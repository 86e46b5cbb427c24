#include "bundle_replace/step.h"

#include <cerrno>
#include <cstring>

#include "support/utf8.h"

namespace tarnwick::bundle_replace {
namespace {

constexpr std::string_view kStepNames[] = {"Stage", "Unpack", "Check", "Swap", "Fallback", "Privileged"};

bool is_permission_error(int errno_value) { return errno_value == EACCES || errno_value == EPERM; }

}  // namespace

std::string_view to_string(Step step) { return kStepNames[static_cast<size_t>(step)]; }

std::optional<Step> step_of(const AppError& error) {
  const std::string* name = error.context_value("step");
  if (name == nullptr) return std::nullopt;
  for (size_t i = 0; i < std::size(kStepNames); ++i) {
    if (*name == kStepNames[i]) return static_cast<Step>(i);
  }
  return std::nullopt;
}

AppError step_error(Step step, std::string message) {
  return AppError(ErrorCode::kIo, std::move(message)).with_context("step", std::string(to_string(step)));
}

AppError step_errno(Step step, int errno_value, const std::filesystem::path& path) {
  AppError error(is_permission_error(errno_value) ? ErrorCode::kPermissionDenied : ErrorCode::kIo,
                 core::error::system_error_text(errno_value));
  error.with_context("step", std::string(to_string(step)));
  error.with_context("errno", errno_name(errno_value));
  if (!path.empty()) error.with_context("path", shown(path.native()));
  return error;
}

AppError step_system_error(Step step, const std::error_code& error, const std::filesystem::path& path) {
  return step_errno(step, error.value(), path);
}

std::string errno_name(int errno_value) {
  const char* name = ::strerrorname_np(errno_value);
  return name != nullptr ? std::string(name) : std::to_string(errno_value);
}

std::string shown(std::string_view path_bytes) { return support::to_utf8_lossy(path_bytes); }

}  // namespace tarnwick::bundle_replace
