// Feeds release manifests to the manifest reader; an accepted manifest's
// version must be a semantic version and its release must carry it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update_client/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto manifest = tarnwick::update_client::parse_manifest(input);
  if (manifest) {
    if (!tarnwick::support::parse_semver(manifest->version_text)) __builtin_trap();
    const tarnwick::update::Release release = tarnwick::update_client::release_of(*manifest);
    if (release.version != manifest->version_text) __builtin_trap();
    if (release.date && release.date->size() != 10) __builtin_trap();
  }
  return 0;
}
