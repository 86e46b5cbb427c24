/*
 * Mints short record ids and checks single values of a ticket. validate_property and
 * require_non_empty return the trimmed text, so a caller that wants the normalised value must use
 * the result and not its own argument; the timestamp check takes the value untrimmed and returns
 * no text. A failed check returns a parse_failed diagnostic that starts with the name of the
 * field.
 */
#include "core/ticket/value_checks.h"

#include "support/debug_quote.h"
#include "support/random.h"
#include "support/time.h"
#include "support/utf8.h"
#include "support/utf8_lenient.h"

namespace tarnwick::core::ticket {
namespace {

// Counted in characters, not bytes. The message in validate_property spells out the 60 and has to
// change with it.
constexpr size_t kMaxPropertyText = 60;

}  // namespace

std::string mint_id(std::string_view prefix) {
  return mint_id(prefix, [] { return support::uuid_v4_simple(); });
}

std::string mint_id(std::string_view prefix, const SimpleUuidSource& source) {
  std::string uuid = source();
  // In a version-4 UUID the first 8 digits come before the fixed version digit, so they carry 32
  // random bits.
  return std::string(prefix) + "_" + uuid.substr(0, 8);
}

error::Checked<std::string> validate_property(Property property, std::string_view value) {
  std::string_view trimmed = support::trim(value);
  switch (property) {
    case Property::kDue:
    case Property::kStart:
      // The length pins the padded form: "2026-9-28" has 9 bytes and is refused before parse_date
      // is called. "2026-02-29" has 10 and is left to parse_date, which refuses it because 2026 is
      // not a leap year.
      if (trimmed.size() != 10 || !support::parse_date(trimmed)) {
        return Diagnostic::parse_failed(std::string(property.word()) +
                                        " is a date of the form YYYY-MM-DD, such as 2026-09-28; found " +
                                        support::debug_quoted(trimmed));
      }
      break;
    case Property::kType:
    case Property::kEstimate: {
      size_t count = support::lenient_scalar_count(trimmed);
      // A blank value is trimmed to a count of 0. Tabs and line breaks at the ends are gone by
      // now, so the control check concerns those inside, as in "a\tb".
      if (count < 1 || count > kMaxPropertyText || support::contains_control(trimmed)) {
        return Diagnostic::parse_failed(std::string(property.word()) +
                                        " is a single line of 1 to 60 characters; found " +
                                        support::debug_quoted(trimmed));
      }
      break;
    }
  }
  return std::string(trimmed);
}

bool is_utc_timestamp(std::string_view value) {
  std::optional<support::DateTime> time = support::parse_rfc3339(value);
  // "+00:00" and "-00:00" count as UTC just like "Z"; "+02:00" parses but is refused for its
  // offset.
  return time && time->offset_minutes == 0;
}

error::Checked<void> validate_timestamp(std::string_view name, std::string_view value) {
  if (is_utc_timestamp(value)) return {};
  return Diagnostic::parse_failed(std::string(name) +
                                  " must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found " +
                                  std::string(value));
}

error::Checked<std::string> require_non_empty(std::string_view name, std::string_view value) {
  std::string_view trimmed = support::trim(value);
  if (trimmed.empty()) return Diagnostic::parse_failed(std::string(name) + " must not be empty");
  return std::string(trimmed);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out;
}

}  // namespace tarnwick::core::ticket
