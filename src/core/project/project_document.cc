// Reading a project file into a ProjectDocument. The settings edits are in
// project_settings.cc.
#include "core/project/project_document.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/project/grammar.h"
#include "core/project/project_reader.h"
#include "core/ticket/value_checks.h"
#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::core::project {

using error::Checked;

namespace {

// Keys listed here stay out of Project::extra_keys. A newly supported top-level key must be added,
// or it would be read and still be reported as extra.
constexpr std::array<std::string_view, 9> kKnownKeys = {"format",     "id",     "name",   "key",       "theme",
                                                        "created_at", "people", "labels", "properties"};

// "tarnwick.project/v" and at least one more byte: some other version of
// this format rather than some other file.
bool is_other_version(std::string_view format) {
  constexpr std::string_view kPrefix = "tarnwick.project/v";
  return format.size() >= 18 && format.starts_with(kPrefix);
}

// Stops at the first failure, so the order decides which message a file with several faults gets.
// The format comes first: a v2 file with a bad key is reported as an unsupported version, not as a
// key error.
Checked<void> check_fields(const ProjectFields& fields) {
  if (fields.format != kProjectFormat) {
    if (is_other_version(fields.format)) {
      return Diagnostic{ErrorCode::kUnsupportedVersion,
                        "This project declares " + fields.format + ". This build reads " + std::string(kProjectFormat) +
                            ", so the project is shown read-only instead of being migrated.",
                        std::nullopt};
    }
    return Diagnostic::parse_failed("format must be " + std::string(kProjectFormat) + "; found " + fields.format);
  }
  // Blank covers whitespace as well as empty text, so "   " is refused, while "  kept  " passes
  // and is stored with its spaces.
  if (support::is_blank(fields.id)) return Diagnostic::parse_failed("id must not be empty");
  if (support::is_blank(fields.name)) return Diagnostic::parse_failed("name must not be empty");
  if (!is_project_key(fields.key)) {
    return Diagnostic::parse_failed(
        "key is the immutable prefix of every ticket key, so it must be uppercase letters and digits starting with a "
        "letter; found " +
        support::debug_quoted(fields.key));
  }
  // A view into fields, or the default when the file has no theme; both go through the same check.
  std::string_view theme = fields.theme ? std::string_view(*fields.theme) : kDefaultTheme;
  if (!is_theme_id(theme)) {
    return Diagnostic::parse_failed("theme is a preset id without whitespace; found " + support::debug_quoted(theme));
  }
  // The last check answers for the whole function: success here means everything above passed too.
  return ticket::validate_timestamp("created_at", fields.created_at);
}

}  // namespace

// Reads the same text twice: once into the Mapping that keeps the lines, once into typed fields.
// Both end up in the document, so text() can give the file back while project() gives its meaning.
Checked<ProjectDocument> ProjectDocument::parse(std::string_view text) {
  yaml::ReadResult<yaml::Mapping> mapping = yaml::Mapping::parse(text);
  if (!mapping.ok()) return std::move(mapping).diagnostic();

  Checked<ProjectFields> read = read_project_fields(text);
  if (!read.ok()) {
    Diagnostic fault = std::move(read).diagnostic();
    // Only the code and message are replaced; the line the reader reported stays in the
    // diagnostic.
    fault.code = ErrorCode::kParseFailed;
    fault.message = "Project metadata is invalid: " + fault.message;
    return fault;
  }
  ProjectFields fields = std::move(read).value();
  // Must run before the moves below, which leave the texts in fields unspecified.
  Checked<void> checked = check_fields(fields);
  if (!checked.ok()) return std::move(checked).diagnostic();

  Project project;
  project.id = std::move(fields.id);
  project.name = std::move(fields.name);
  project.key = std::move(fields.key);
  project.theme = fields.theme ? std::move(*fields.theme) : std::string(kDefaultTheme);
  project.created_at = std::move(fields.created_at);
  project.properties = std::move(fields.properties);
  project.people = std::move(fields.people);
  project.labels = std::move(fields.labels);
  for (const yaml::Block& block : mapping->blocks()) {
    // A block without a key has no name to list; it still stays in the mapping and so in text().
    if (!block.key) continue;
    if (std::find(kKnownKeys.begin(), kKnownKeys.end(), *block.key) != kKnownKeys.end()) continue;
    project.extra_keys.push_back(*block.key);
  }
  // The mapping is moved last because the loop above reads its blocks; extra_keys holds copies of
  // the keys, not views into them.
  return ProjectDocument(std::move(mapping).value(), std::move(project));
}

std::string ProjectDocument::text() const { return mapping_.render(); }

}  // namespace tarnwick::core::project
