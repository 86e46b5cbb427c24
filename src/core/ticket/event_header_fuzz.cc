// Feeds arbitrary bytes to read_event_header as a record header and checks
// it against the general reading it stands for (the subset check, then the
// YAML reader and a StructReader over EventHeader): same fault, same fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ticket/records.h"
#include "core/yaml/reader.h"
#include "core/yaml/subset.h"

namespace {

using namespace tarnwick::core::ticket;  // NOLINT: a fuzz driver
namespace yaml = tarnwick::core::yaml;

// The reading that read_event_header must agree with. Returns the message of the first fault, or
// nothing when the header reads. The subset check runs first, so its message wins over any the
// YAML reader would give.
std::optional<std::string> general_reading(const std::string& header, EventHeader& out) {
  if (std::optional<tarnwick::Diagnostic> outside = yaml::validate_subset(header)) return outside->message;
  std::optional<tarnwick::Diagnostic> fault =
      yaml::read_struct(header, "EventHeader", [&out](yaml::StructReader& reader) {
        // Which keys are required and which optional is part of the comparison: a change to that
        // in read_event_header must be made here too.
        reader.required("id", out.id)
            .required("kind", out.kind)
            .required("occurred_at", out.occurred_at)
            .optional("edited_at", out.edited_at)
            .required("actor", out.actor)
            .optional("changes", out.changes);
      });
  if (fault) return fault->message;
  return std::nullopt;
}

// Compares field by field, so a field added to EventHeader goes unchecked until it is added here.
bool same(const EventHeader& a, const EventHeader& b) {
  if (a.id != b.id || a.kind != b.kind || a.occurred_at != b.occurred_at || a.edited_at != b.edited_at ||
      a.actor.type != b.actor.type || a.actor.id != b.actor.id || a.actor.name != b.actor.name ||
      a.changes.size() != b.changes.size()) {
    return false;
  }
  // Indexing both lists by one counter relies on the size comparison above.
  for (size_t i = 0; i < a.changes.size(); ++i) {
    if (a.changes[i].field != b.changes[i].field || a.changes[i].from != b.changes[i].from ||
        a.changes[i].to != b.changes[i].to) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built with an explicit size, so zero bytes in the input stay part of the header.
  const std::string header(reinterpret_cast<const char*>(data), size);
  EventHeader quick;
  EventHeader general;
  const std::optional<std::string> quick_fault = read_event_header(header, quick);
  const std::optional<std::string> general_fault = general_reading(header, general);
  // Once the faults are equal, testing one of them is enough to know that both readings succeeded.
  // Fields are compared only then.
  if (quick_fault != general_fault || (!quick_fault && !same(quick, general))) {
    std::fprintf(stderr, "the readings differ on:\n%s\n", header.c_str());
    std::abort();
  }
  return 0;
}
