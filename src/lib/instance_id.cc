#include "lib/instance_id.h"

#include <filesystem>

#include "shell/instance.h"

namespace tarnwick::lib {

std::string desktop_application_id(std::string_view bundle_identifier, const platform::EnvironmentLookup& environment) {
  const Result<std::filesystem::path> folder = platform::application_data_folder(environment);
  // Where the folder is when XDG_DATA_HOME says nothing.
  const Result<std::filesystem::path> usual = platform::application_data_folder(
      [&](const char* name) { return std::string_view(name) == "XDG_DATA_HOME" ? nullptr : environment(name); });
  return shell::instance_application_id(bundle_identifier, folder.ok() ? *folder : std::filesystem::path(),
                                        usual.ok() ? *usual : std::filesystem::path());
}

}  // namespace tarnwick::lib
