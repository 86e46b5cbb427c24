// The registry file is outside input: the user, a script or the other
// program may have written it. Whatever it holds, reading must not crash,
// and a list it accepts must come back the same after the store writes it,
// or the next start would find its own file invalid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "registry/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = tarnwick::registry::parse_registry(bytes);
  if (!entries.ok()) return 0;
  auto rendered = tarnwick::registry::render_registry(*entries);
  if (!rendered.ok()) std::abort();
  auto again = tarnwick::registry::parse_registry(*rendered);
  if (!again.ok() || *again != *entries) std::abort();
  return 0;
}
