#include "lib/instance_id.h"

#include <filesystem>

#include "shell/instance.h"

namespace tarnwick::lib {

std::string desktop_application_id(std::string_view bundle_identifier, const platform::EnvironmentLookup& environment,
                                   const std::optional<std::string>& account_home) {
  const Result<std::filesystem::path> folder = platform::application_data_folder(environment);
  // Where the folder is for the account itself: its own home, and nothing
  // from XDG_DATA_HOME. An account without a home has no usual place, and
  // every data folder then names its program.
  std::filesystem::path usual;
  if (account_home) {
    const Result<std::filesystem::path> own = platform::application_data_folder([&](const char* name) -> const char* {
      return std::string_view(name) == "HOME" ? account_home->c_str() : nullptr;
    });
    if (own.ok()) usual = *own;
  }
  return shell::instance_application_id(bundle_identifier, folder.ok() ? *folder : std::filesystem::path(), usual);
}

}  // namespace tarnwick::lib
