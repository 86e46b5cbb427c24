// Feeds arbitrary bytes to TicketDocument::parse and, for a text it
// accepts, checks that rendering gives the text back byte for byte. Then
// applies an edit chosen from the input's last byte: it must never crash,
// and a text it produces must parse and render back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ticket/apply.h"
#include "core/ticket/document.h"

// GCC 12 with the address sanitizer at -O1 takes the optional texts of the
// edit below for read before they are set (a known false alarm of its
// uninitialised-use analysis on std::optional<std::string>).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnwick::core::ticket;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = TicketDocument::parse(text, "TW-7k");
  if (!parsed.ok()) return 0;
  if (parsed->render() != text) std::abort();

  const uint8_t choice = size > 0 ? data[size - 1] : 0;
  TicketEdit edit;
  if (choice & 1) edit.status = Status::kDone;
  if (choice & 2) edit.comment = "A comment";
  if (choice & 4) edit.add_checklist_items = {"added"};
  if (choice & 8) edit.add_reference = "docs/a.md";
  if (choice & 16) edit.description = "New description";
  if ((choice & 32) && !parsed->ticket.checklist.empty() && parsed->ticket.checklist[0].id) {
    edit.move_checklist_item = ChecklistMove{*parsed->ticket.checklist[0].id, std::nullopt};
  }
  if ((choice & 64) && !parsed->ticket.references.empty()) edit.remove_reference = parsed->ticket.references[0].id;
  if (choice & 128) edit.labels = std::vector<std::string>{"ui"};
  if (edit.asks_nothing()) edit.title = "Fuzzed";

  auto applied = parsed->apply_as(edit, "2030-01-01T00:00:00.000Z", Actor::local());
  if (!applied.ok()) return 0;
  auto again = TicketDocument::parse(applied->text, parsed->ticket.key);
  if (!again.ok() || again->render() != applied->text) std::abort();
  if (applied->document.render() != applied->text) std::abort();
  return 0;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
