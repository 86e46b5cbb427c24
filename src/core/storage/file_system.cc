#include "core/storage/file_system.h"

namespace tarnwick::core::storage {
namespace {

class NulPathCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarnwick.path"; }
  std::string message(int) const override { return "file name contained an unexpected NUL byte"; }
};

}  // namespace

std::error_code nul_in_path_error() {
  static const NulPathCategory category;
  return {1, category};
}

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace tarnwick::core::storage
