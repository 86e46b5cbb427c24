/*
 * Makes one internal, not recoverable error and attaches the given step as its context.
 */
#include "cli/pending.h"

#include <string>

namespace tarnwick::cli {

AppError not_built_yet(std::string_view step) {
  AppError error(ErrorCode::kInternal, "not built yet", /*recoverable=*/false);
  return std::move(error).with_context("step", std::string(step));
}

}  // namespace tarnwick::cli
