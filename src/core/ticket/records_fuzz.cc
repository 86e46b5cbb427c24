// Feeds arbitrary bytes to the record readers as an Activity, a Ticket
// References and an Attachments section. Reading must never crash, and every
// record that reads must be written back by its writer to a record that
// reads as the same value: what the edits write is what the next read sees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/ticket/records.h"

namespace {

using namespace tarnwick::core::ticket;  // NOLINT: a fuzz driver

void check(bool holds) {
  if (!holds) std::abort();
}

void events_read_back(std::string_view text) {
  std::vector<ActivityEvent> activity;
  std::vector<tarnwick::Diagnostic> diagnostics;
  collect_activity(text, 1, activity, diagnostics);
  sort_activity(activity);
  for (const ActivityEvent& event : activity) {
    // Kinds are written as their words; the system only writes its own.
    if (event.kind.value() == EventKind::kOther) continue;
    const std::string record = render_event(true, event.kind, event.occurred_at, event.edited_at, event.changes,
                                            event.actor, "did", event_prose(event.body));
    std::vector<ActivityEvent> again;
    std::vector<tarnwick::Diagnostic> faults;
    collect_activity(record, 1, again, faults);
    check(faults.empty() && again.size() == 1);
    check(again[0].kind == event.kind && again[0].occurred_at == event.occurred_at &&
          again[0].edited_at == event.edited_at && again[0].actor == event.actor && again[0].changes == event.changes);
    // A body line that is a marker starts a new candidate for record_span
    // (the edits refuse such comment texts), so the record is only sure to
    // be found again without one.
    const std::vector<std::string_view> lines = body_lines(record);
    bool marker_in_body = false;
    for (size_t i = 1; i + 1 < lines.size(); ++i) marker_in_body = marker_in_body || marker_line(lines[i]).has_value();
    check(marker_in_body || record_span(lines, kExampleEventId).has_value());
  }
}

void references_read_back(std::string_view text) {
  std::vector<Reference> references;
  std::vector<tarnwick::Diagnostic> diagnostics;
  collect_references(text, 1, references, diagnostics);
  for (const Reference& reference : references) {
    const std::string record = render_reference(reference);
    std::vector<Reference> again;
    std::vector<tarnwick::Diagnostic> faults;
    collect_references(record, 1, again, faults);
    check(faults.empty() && again.size() == 1 && again[0] == reference);
    const std::vector<std::string_view> lines = body_lines(record);
    check(bounded_record_span(lines, record_markers(RecordKind::kReference), reference.id).has_value());
  }
}

void attachments_read_back(std::string_view text) {
  std::vector<Attachment> attachments;
  std::vector<tarnwick::Diagnostic> diagnostics;
  collect_attachments(text, 1, attachments, diagnostics);
  for (const Attachment& attachment : attachments) {
    const std::string record = render_attachment(attachment);
    std::vector<Attachment> again;
    std::vector<tarnwick::Diagnostic> faults;
    collect_attachments(record, 1, again, faults);
    check(faults.empty() && again.size() == 1 && again[0] == attachment);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  events_read_back(text);
  references_read_back(text);
  attachments_read_back(text);
  return 0;
}
