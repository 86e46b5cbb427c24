/*
 * Edits a copy of a parsed ticket, renders it, and parses that text again, so the returned
 * document is read from the very text returned with it.
 */
#include "core/ticket/rekey.h"

#include <string>
#include <vector>

#include "core/ticket/records.h"
#include "core/yaml/leaf.h"

namespace tarnwick::core::ticket {

error::Checked<AppliedEdit> rekey_as(const TicketDocument& document, std::string_view new_key, std::string_view now,
                                     const Actor& actor) {
  const std::string old_key = document.ticket.key;
  if (new_key == old_key) return Diagnostic::parse_failed(old_key + " is the key this ticket already carries");

  TicketDocument copy = document;
  // Encoding the values as YAML scalars keeps a key or time that needs quotes readable as a
  // string.
  copy.front_matter.set_block("key", yaml::Leaf(yaml::Leaf::Scalar{std::string(new_key)}).render(0, "key"));
  copy.front_matter.set_block("updated_at", yaml::Leaf(yaml::Leaf::Scalar{std::string(now)}).render(0, "updated_at"));

  // Held in a local because the event text and the returned edit must report the same change; it
  // is moved out once the event is rendered.
  std::vector<FieldChange> changes = {FieldChange{"key", old_key, std::string(new_key)}};
  copy.append_activity(render_event(false, EventKind::kUpdate, now, std::nullopt, changes, actor,
                                    "renumbered this ticket from " + old_key, ""));

  AppliedEdit applied;
  applied.text = copy.render();
  error::Checked<TicketDocument> parsed = TicketDocument::parse(applied.text, new_key);
  // Returning here drops the rendered text, so a caller cannot write it by mistake.
  if (!parsed.ok()) {
    return Diagnostic::parse_failed("Refusing to write a ticket this build cannot read back: " +
                                    parsed.diagnostic().display());
  }
  applied.changes = std::move(changes);
  applied.document = std::move(*parsed);
  return applied;
}

}  // namespace tarnwick::core::ticket
