#include "shell/instance.h"

#include "support/random.h"

namespace tarnwick::shell {

std::string instance_application_id(std::string_view base_id, const std::filesystem::path& data_folder,
                                    const std::filesystem::path& usual_folder) {
  if (data_folder.empty()) return std::string(base_id);
  // Both with one trailing separator, whether they were written with one.
  const std::filesystem::path folder = (data_folder / "").lexically_normal();
  if (folder == (usual_folder / "").lexically_normal()) return std::string(base_id);
  return std::string(base_id) + ".f" + support::sha256_hex(folder.string()).substr(0, 16);
}

}  // namespace tarnwick::shell
