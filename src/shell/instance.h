// One running program per data folder: the application id under which the
// desktop program claims its name on the session bus. A second start on
// the same data folder finds the first and hands itself over to it; a start
// on another data folder (a test's, or a second registry of one's own) is a
// program of its own, since nothing it reads or writes is shared.
#ifndef TARNWICK_SHELL_INSTANCE_H_
#define TARNWICK_SHELL_INSTANCE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::shell {

// `base_id` for the usual data folder `usual_folder` (or when the folder is
// not known: empty), else `base_id` with one more element that names
// `data_folder`: ".f" and the first 16 hex digits of the SHA-256 of its path,
// a valid element of a bus name.
std::string instance_application_id(std::string_view base_id, const std::filesystem::path& data_folder,
                                    const std::filesystem::path& usual_folder);

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_INSTANCE_H_
