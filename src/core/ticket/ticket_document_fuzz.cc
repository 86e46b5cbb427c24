// Feeds arbitrary bytes to TicketDocument::parse. It must never crash or
// throw, and a text it accepts must be held whole: the document's parts,
// written out in order, give back the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ticket/document.h"
#include "support/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tarnwick::core::ticket::TicketDocument;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = TicketDocument::parse(text, "TW-7k");
  if (!parsed.ok()) return 0;
  std::string out = parsed->opening_delimiter;
  out += parsed->front_matter.render();
  out += parsed->closing_delimiter;
  for (const auto& chunk : parsed->chunks) out += chunk.text;
  if (out != text) std::abort();
  // Texts from the file may hold any bytes; writing the model must not throw.
  (void)tarnwick::support::dump_json(tarnwick::core::ticket::to_json(parsed->ticket));
  return 0;
}
