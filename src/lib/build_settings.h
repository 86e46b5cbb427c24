// Settings chosen when the program is built (CMake cache settings).
#ifndef TARNWICK_LIB_BUILD_SETTINGS_H_
#define TARNWICK_LIB_BUILD_SETTINGS_H_

#include <string_view>

namespace tarnwick::lib {

// The application's package version, as "0.4.0".
std::string_view package_version();
// The secure web address of the project's public repository page.
std::string_view repository_url();
// The secure web address of the product's download page.
std::string_view download_page_url();

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_BUILD_SETTINGS_H_
