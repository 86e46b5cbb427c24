/*
 * Keeps the three build-time macros behind plain functions, so callers depend on string views
 * alone.
 */
#include "lib/build_settings.h"

namespace tarnwick::lib {

std::string_view package_version() { return TARNWICK_PACKAGE_VERSION; }
std::string_view repository_url() { return TARNWICK_REPOSITORY_URL; }
std::string_view download_page_url() { return TARNWICK_DOWNLOAD_PAGE_URL; }

}  // namespace tarnwick::lib
