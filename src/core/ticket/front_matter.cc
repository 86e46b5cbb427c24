/*
 * Turns the YAML text of a ticket's front matter into typed fields, then judges those fields and
 * moves them into a Ticket. Reading has two routes: a direct walk over a PlainTree that gives
 * complete fields or gives up without a reason, and a StructReader over parsed nodes that gives
 * fields or a Diagnostic. Both must agree on the values they take, so a change to one field's rule
 * belongs in both. Checking is a separate step that consumes the fields and asks the caller's
 * KeyLine for the line of a failing key.
 */
#include "core/ticket/front_matter.h"

#include <algorithm>
#include <utility>

#include "core/ticket/value_checks.h"
#include "core/yaml/plain_block.h"
#include "support/debug_quote.h"
#include "support/utf8.h"
#include "support/utf8_lenient.h"

namespace tarnwick::core::ticket {
namespace {

// A scalar read for a key whose empty value means absent.
std::optional<Diagnostic> read_absent_when_empty(const yaml::Node& node, std::optional<std::string>& out) {
  // Null is settled before read_value runs, so `assignee:` ends here and `assignee: ''` ends at
  // the empty check below; both leave `out` absent.
  if (node.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::string text;
  if (auto diagnostic = yaml::read_value(node, text)) return diagnostic;
  if (text.empty()) {
    out.reset();
  } else {
    out = std::move(text);
  }
  return std::nullopt;
}

// Fits scalar_text to the callback shape that StructReader::field takes: nullopt means the read
// went well, even when the property itself came out absent.
std::optional<Diagnostic> read_property(const yaml::Node& node, std::optional<std::string>& out) {
  error::Checked<std::optional<std::string>> text = scalar_text(node);
  if (!text.ok()) return std::move(text).diagnostic();
  out = std::move(*text);
  return std::nullopt;
}

// The value checks are given a name and a value but no position, so the line is set here. When
// line_of finds nothing, the diagnostic carries no line.
Diagnostic at_key(Diagnostic diagnostic, const KeyLine& line_of, std::string_view key) {
  diagnostic.line = line_of(key);
  return diagnostic;
}

}  // namespace

bool is_known_front_matter_key(std::string_view key) {
  return std::find(kKnownFrontMatterKeys.begin(), kKnownFrontMatterKeys.end(), key) != kKnownFrontMatterKeys.end();
}

error::Checked<std::optional<std::string>> scalar_text(const yaml::Node& value) {
  // The reader has already read the value as a whole; nothing is left to fail.
  return yaml::resolved_text(value);
}

namespace {

// The front matter straight off its plain tree when every value has the type
// its field wants; false where the StructReader below might refuse, which
// then reads the text and names the fault. Fields follow the readers
// declared there one for one.

// A key whose null or empty value means absent.
bool take_absent_when_empty(const yaml::PlainTree& tree, uint32_t node, std::optional<std::string>& out) {
  // The search for fields starts at the root, node 0, so as a field's index 0 can only mean that
  // the key was not found. `out` then stays as it was.
  if (node == 0) return true;
  if (tree.at(node).is_null() || tree.at(node).text.empty()) {
    // A collection can have empty text as well. Without this test `assignee:` with a list below it
    // could pass as absent instead of going on to the StructReader for its fault.
    if (tree.at(node).kind != yaml::NodeKind::kScalar) return false;
    out.reset();
    return true;
  }
  return yaml::read_plain_optional_text(tree, node, out);
}

// A property: any scalar as scalar_text gives it; a collection is absent.
void take_property(const yaml::PlainTree& tree, uint32_t node, std::optional<std::string>& out) {
  if (node == 0) return;
  const yaml::PlainNode& value = tree.at(node);
  // A collection is no fault for a property, which is why this function returns nothing and cannot
  // send the text to the slower route.
  if (value.kind != yaml::NodeKind::kScalar) {
    out.reset();
    return;
  }
  // Only a plain scalar resolves to something other than a string.
  const yaml::Resolved resolved =
      value.style == yaml::ScalarStyle::kPlain ? yaml::resolve_plain(value.text) : yaml::Resolved{};
  // Quoted text skips resolve_plain, so `due: ""` is a present, empty string while a bare `due:`
  // is absent, and a quoted "true" is never read as a boolean.
  switch (resolved.type) {
    case yaml::ScalarType::kNull:
      out.reset();
      break;
    case yaml::ScalarType::kBool:
      out = resolved.boolean ? "true" : "false";
      break;
    case yaml::ScalarType::kInt:
    case yaml::ScalarType::kFloat:
      // The text is built from the resolved number, not copied from the file, so it follows the
      // reader's spelling and may differ from what was written.
      out = yaml::number_text(resolved);
      break;
    case yaml::ScalarType::kString:
      out = std::string(value.text);
      break;
  }
}

// Null gives an empty list and any other non-sequence is left to the StructReader. Items are
// chained through `next`, with 0 as the end, and keep their file order and duplicates.
bool take_labels(const yaml::PlainTree& tree, uint32_t node, std::vector<std::string>& out) {
  if (node == 0) return true;
  out.clear();
  if (tree.at(node).is_null()) return true;
  if (tree.at(node).kind != yaml::NodeKind::kSequence) return false;
  for (uint32_t item = tree.at(node).first; item != 0; item = tree.at(item).next) {
    // A refused item leaves `out` partly filled; that does no harm because read_plain_front_matter
    // drops the whole struct when this returns false.
    if (!yaml::read_plain_text(tree, item, out.emplace_back())) return false;
  }
  return true;
}

// The numbers in found[] are positions in kKnownFrontMatterKeys: found[8] is `rank`, found[9] is
// `type`. Reordering or inserting a key there without renumbering here would put values into the
// wrong fields.
bool take_front_matter(const yaml::PlainTree& tree, FrontmatterFields& fields) {
  uint32_t found[kKnownFrontMatterKeys.size()] = {};
  if (!yaml::find_plain_fields(tree, 0, kKnownFrontMatterKeys, found)) return false;
  // A missing required key arrives as index 0 and is not tested here, so read_plain_text has to
  // refuse it for the fallback to report the missing field.
  if (!yaml::read_plain_text(tree, found[0], fields.format) || !yaml::read_plain_text(tree, found[1], fields.id) ||
      !yaml::read_plain_text(tree, found[2], fields.key) || !yaml::read_plain_text(tree, found[3], fields.title) ||
      !yaml::read_plain_text(tree, found[4], fields.status) ||
      !yaml::read_plain_text(tree, found[5], fields.priority) ||
      !take_absent_when_empty(tree, found[6], fields.assignee) || !take_labels(tree, found[7], fields.labels) ||
      !take_absent_when_empty(tree, found[8], fields.rank)) {
    return false;
  }
  take_property(tree, found[9], fields.type);
  take_property(tree, found[10], fields.due);
  take_property(tree, found[11], fields.start);
  take_property(tree, found[12], fields.estimate);
  return yaml::read_plain_text(tree, found[13], fields.created_at) &&
         yaml::read_plain_text(tree, found[14], fields.updated_at) &&
         yaml::read_plain_optional_text(tree, found[15], fields.archived_at);
}

}  // namespace

std::optional<FrontmatterFields> read_plain_front_matter(std::string_view text) {
  if (std::optional<yaml::PlainTree> tree = yaml::PlainTree::read(text)) {
    FrontmatterFields fields;
    if (take_front_matter(*tree, fields)) return fields;
  }
  return std::nullopt;
}

error::Checked<FrontmatterFields> read_front_matter(std::string_view text) {
  // Nothing from the short route does not mean the text is bad. The text is then read again from
  // its start, so that message and line come from the YAML reader.
  if (std::optional<FrontmatterFields> fields = read_plain_front_matter(text)) return *std::move(fields);
  yaml::ReadResult<yaml::Node> document = yaml::parse_document_quickly(text);
  if (!document.ok()) return std::move(document).diagnostic();
  FrontmatterFields fields;
  // This name ends up in messages such as "expected struct FrontmatterFields", which the tests
  // compare word for word.
  yaml::StructReader reader(*document, "FrontmatterFields");
  // The callable holds a reference to a member of `fields`, so it may run only while `fields` is
  // alive in this function.
  auto absent_when_empty = [](std::optional<std::string>& out) {
    return [&out](const yaml::Node& node) { return read_absent_when_empty(node, out); };
  };
  auto property = [](std::optional<std::string>& out) {
    return [&out](const yaml::Node& node) { return read_property(node, out); };
  };
  // The chain keeps the order of kKnownFrontMatterKeys, and that order shows: a text with only
  // `format` is refused for `id`, the next required key. `archived_at` does not use
  // absent_when_empty, so a quoted empty value stays a value.
  reader.required("format", fields.format)
      .required("id", fields.id)
      .required("key", fields.key)
      .required("title", fields.title)
      .required("status", fields.status)
      .required("priority", fields.priority)
      .field("assignee", false, absent_when_empty(fields.assignee))
      .optional("labels", fields.labels)
      .field("rank", false, absent_when_empty(fields.rank))
      .field("type", false, property(fields.type))
      .field("due", false, property(fields.due))
      .field("start", false, property(fields.start))
      .field("estimate", false, property(fields.estimate))
      .required("created_at", fields.created_at)
      .required("updated_at", fields.updated_at)
      .optional("archived_at", fields.archived_at);
  if (std::optional<Diagnostic> diagnostic = reader.finish()) return std::move(*diagnostic);
  return fields;
}

// line_of is called only on the way out with a failure, so finding key lines costs nothing for a
// good ticket.
error::Checked<void> check_front_matter(FrontmatterFields&& fields, std::string_view directory_key,
                                        const KeyLine& line_of, Ticket& ticket) {
  if (fields.format != kTicketFormat) {
    // The format is judged first, so a later version is not refused over a value rule of this one.
    // `tarnwick.ticket/v2` gives kUnsupportedVersion, while a tag outside the family is a parse
    // failure.
    if (fields.format.starts_with(kTicketFormatFamily)) {
      return Diagnostic{ErrorCode::kUnsupportedVersion,
                        std::string(directory_key) + " declares " + fields.format + ". This build reads " +
                            std::string(kTicketFormat) +
                            ", so the ticket is shown read-only instead of being migrated.",
                        line_of("format")};
    }
    return Diagnostic::parse_failed("format must be " + std::string(kTicketFormat) + "; found " + fields.format,
                                    line_of("format"));
  }
  if (fields.key != directory_key) {
    return Diagnostic::parse_failed("Ticket key " + fields.key + " does not match its directory " +
                                        std::string(directory_key) +
                                        ". A ticket's key and path never change after creation.",
                                    line_of("key"));
  }
  // Only the verdict is used. The string that the check returns is dropped, and fields.id itself
  // is moved into the ticket below.
  if (error::Checked<std::string> id = require_non_empty("id", fields.id); !id.ok()) {
    return at_key(std::move(id).diagnostic(), line_of, "id");
  }
  if (error::Checked<std::string> title = require_non_empty("title", fields.title); !title.ok()) {
    return at_key(std::move(title).diagnostic(), line_of, "title");
  }
  std::optional<Status> status = Status::parse(fields.status);
  if (!status) {
    return Diagnostic::parse_failed("status must be one of " + Status::allowed_words() + "; found " + fields.status,
                                    line_of("status"));
  }
  std::optional<Priority> priority = Priority::parse(fields.priority);
  if (!priority) {
    return Diagnostic::parse_failed(
        "priority must be one of " + Priority::allowed_words() + "; found " + fields.priority, line_of("priority"));
  }
  if (error::Checked<void> created = validate_timestamp("created_at", fields.created_at); !created.ok()) {
    return at_key(std::move(created).diagnostic(), line_of, "created_at");
  }
  if (error::Checked<void> updated = validate_timestamp("updated_at", fields.updated_at); !updated.ok()) {
    return at_key(std::move(updated).diagnostic(), line_of, "updated_at");
  }
  if (fields.archived_at) {
    if (error::Checked<void> archived = validate_timestamp("archived_at", *fields.archived_at); !archived.ok()) {
      return at_key(std::move(archived).diagnostic(), line_of, "archived_at");
    }
  }
  // Every label reports the line of the `labels` key, so the message quotes the offending label to
  // tell it from its neighbours.
  for (const std::string& label : fields.labels) {
    if (label.empty() || support::contains_white_space(label)) {
      return Diagnostic::parse_failed(
          "labels hold project label slugs without whitespace; found " + support::debug_quoted(label),
          line_of("labels"));
    }
  }
  // Nothing is written to `ticket` before this point, so a refusal leaves it as it was. A new
  // check belongs above this line.
  ticket.id = std::move(fields.id);
  ticket.key = std::move(fields.key);
  ticket.title = std::move(fields.title);
  ticket.status = *status;
  ticket.priority = *priority;
  ticket.assignee = std::move(fields.assignee);
  ticket.labels = std::move(fields.labels);
  ticket.rank = std::move(fields.rank);
  ticket.type = std::move(fields.type);
  ticket.due = std::move(fields.due);
  ticket.start = std::move(fields.start);
  ticket.estimate = std::move(fields.estimate);
  ticket.created_at = std::move(fields.created_at);
  ticket.updated_at = std::move(fields.updated_at);
  ticket.archived_at = std::move(fields.archived_at);
  return {};
}

}  // namespace tarnwick::core::ticket
